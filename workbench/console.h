#pragma once
// The console window's side of a CP/M run: an 80 x 24 glass-teletype
// screen, the queue of keys typed into the window, and the CP/M stepping
// of the Execute panel when its "CP/M" box is ticked.
//
// The screen: CR to column 0, LF one line down (scrolling at the bottom),
// backspace one column back, TAB to the next multiple of 8, a character at
// the cursor, the line wrapping when a character goes past column 80.
// Bytes show as the hex view shows them (Windows-1252); other control codes
// show nothing.

#include <array>
#include <cstdio>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "core/cpm.h"
#include "core/cpm_files.h"

namespace tolvar {

class Workbench;

class ConsoleScreen {
public:
    static constexpr int kColumns = 80;
    static constexpr int kRows = 24;

    ConsoleScreen() { Clear(); }
    void Clear();
    void Put(std::uint8_t byte);

    // The 24 rows joined by '\n', each without its trailing spaces.
    std::u16string Text() const;
    int Row() const { return row_; }
    int Column() const { return column_; }

private:
    void LineFeed();

    std::array<std::array<std::uint8_t, kColumns>, kRows> cells_{};
    int row_ = 0, column_ = 0;
};

// The window's console for the CP/M environment: output to the screen,
// input from the typed keys. A read with no key queued finds nothing, so
// the call waits at 0005.
class WindowConsole final : public CpmConsole {
public:
    void Write(std::uint8_t byte) override {
        screen.Put(byte);
        changed = true;
    }
    std::optional<std::uint8_t> Read() override { return Poll(); }
    std::optional<std::uint8_t> Poll() override {
        if (input.empty()) return std::nullopt;
        const std::uint8_t c = input.front();
        input.pop_front();
        return c;
    }
    bool Ready() override { return !input.empty(); }
    // The list device and host file errors go to standard error.
    void List(std::uint8_t byte) override { std::fputc(byte, stderr); }
    void Report(const std::string& text) override { std::fprintf(stderr, "Tolvar: %s\n", text.c_str()); }

    ConsoleScreen screen;
    std::deque<std::uint8_t> input;
    bool changed = false;  // the screen changed since the window last drew it
};

// The CP/M state of the workbench: off by default.
struct CpmSession {
    CpmSession() { environment.SetFiles(&files); }

    WindowConsole console;
    CpmEnvironment environment{console};
    // Drive A: for the file functions: `driveA` when the user chose a
    // folder, else the folder the last CP/M program was loaded from.
    CpmFiles files;
    std::string driveA, programFolder;
    bool enabled = false;
    // Instructions left of the step or run that stopped waiting for input;
    // a typed key resumes them.
    std::uint64_t waitingSteps = 0;
};

struct CpmStepResult {
    bool Ran = false;      // something was run (a typed key only runs when a run waits)
    std::uint64_t Executed = 0;
    // T-states of the last instruction run (a BDOS call or BIOS entry
    // counts as its jump, 10), when something ran.
    std::optional<std::uint64_t> LastTStates;
    bool Waiting = false;  // stopped at 0005 for want of input
    std::string Message;   // for the status line
    // A typed key: a Debug window run that waited for input is active again
    // (Debugger::Resume); its owner drives it on with Continue.
    bool ResumeDebugRun = false;
};

// Ticking the box: page zero set up around the program in memory, a clear
// screen and no queued keys, and the debugger's runs (F5, F10, F4,
// Shift+F11) serving BDOS calls too. Unticking turns the environment off
// and keeps memory as it is.
void SetCpmEnabled(Workbench& bench, bool on);

// After Load CPM with the box ticked: the same set-up for the new program,
// drive A: mapped onto CpmDriveA's folder.
void SetUpCpmProgram(Workbench& bench);

// The folder drive A: maps: the one chosen, else the program's, else the
// current folder.
std::string CpmDriveA(const Workbench& bench);
// The console window's "Drive A:" choice; it applies at once, to the
// program in memory too. A folder that cannot be used is refused (nothing
// changes).
Result SetCpmDriveA(Workbench& bench, const std::string& folder);

// Single Step and Multi-Step with the environment on. Multi-Step keeps the
// panel's count rule: a count of N runs at most N - 1 instructions.
CpmStepResult CpmSingleStep(Workbench& bench);
CpmStepResult CpmMultiStep(Workbench& bench, std::string_view countText);

// The byte a typed character stands for: ASCII as it is, other characters
// by Windows-1252 (the hex view's table); nothing for the rest.
std::optional<std::uint8_t> ConsoleKeyByte(char16_t ch);

// A key typed into the console window: queued; a Multi-Step waiting for
// input goes on with the steps it had left, a debugger run waiting for
// input is resumed (see CpmStepResult::ResumeDebugRun).
CpmStepResult TypeConsoleKey(Workbench& bench, std::uint8_t key);

}  // namespace tolvar
