#include <gtest/gtest.h>

#include <set>
#include <string>

#include "workbench/annotation_files.h"
#include "workbench/panels.h"

namespace tolvar {
namespace {

// The file buttons' rows are the buttons whose actions kAnnotationButtons
// gives: same order, names and captions, shown only on their own panel.
TEST(ControlTable, FileButtonRowsAgreeWithTheirActions) {
    int which = 0;
    for (const ControlRow& c : PanelControls()) {
        if (c.stage != ControlStage::FileButtons) continue;
        ASSERT_LT(which, 4);
        const AnnotationButton& b = kAnnotationButtons[which++];
        EXPECT_EQ(c.name, b.name);
        EXPECT_EQ(c.caption, b.caption);
        for (int p = 0; p < 3; ++p)
            EXPECT_EQ(c.on[p].visible, p == b.panel ? Visibility::Show : Visibility::Hide) << c.name << " " << p;
    }
    EXPECT_EQ(which, 4);
}

TEST(ControlTable, NamesAreUniqueAndRulesAreTheTablesColumns) {
    std::set<std::string> names;
    for (const ControlRow& c : PanelControls()) EXPECT_TRUE(names.insert(std::string(c.name)).second) << c.name;
    for (int p = 0; p < 3; ++p) {
        const auto rules = PanelRules(p);
        ASSERT_EQ(rules.size(), PanelControls().size());
        for (std::size_t i = 0; i < rules.size(); ++i) {
            EXPECT_EQ(rules[i].name, PanelControls()[i].name);
            EXPECT_EQ(rules[i].visible, PanelControls()[i].on[p].visible);
        }
    }
    // The CP/M box shows on the Execute panel only.
    for (const ControlRow& c : PanelControls()) {
        if (c.name != "chkCpm") continue;
        EXPECT_EQ(c.on[kPanelExecute].visible, Visibility::Show);
        EXPECT_EQ(c.on[kPanelLoadSave].visible, Visibility::Hide);
    }
}

}  // namespace
}  // namespace tolvar
