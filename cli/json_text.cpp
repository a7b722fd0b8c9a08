#include "cli/json_text.h"

#include "common/utf8.h"

namespace tolvar::cli {

namespace {

void MakeStringsUtf8(nlohmann::ordered_json& value) {
    if (value.is_string()) {
        std::string& text = value.get_ref<std::string&>();
        if (!IsValidUtf8(text)) text = Utf8FromBytes(text);
    } else if (value.is_structured()) {
        for (nlohmann::ordered_json& item : value) MakeStringsUtf8(item);
    }
}

}  // namespace

std::string JsonText(nlohmann::ordered_json value) {
    MakeStringsUtf8(value);
    // The keys are the tool's own ASCII names; should one ever carry other
    // bytes, they are replaced rather than thrown on.
    return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace tolvar::cli
