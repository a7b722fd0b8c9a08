#pragma once
// What one workbench operation changed, and the hub that hands it to every
// window. Each operation the window calls (a step, a run, a load, an
// assembly, an edit) returns a Changes value; the window that started it
// publishes it on the workbench's hub, and each view redraws its own part:
//
//   field        the main window redraws           the Debug window redraws
//   Registers    register panel, PC box            register boxes, counters
//   Memory       hex view                          -
//   Pane         pane from PC                      breakpoint list (symbols)
//   Marks        change highlight                  change highlight
//   Breakpoints  pane markers                      breakpoint list
//   Console      console window                    -
//
// No Qt here: the hub is a plain list of listeners.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tolvar {

struct Changes {
    bool Registers = false;    // registers or flags, PC included
    bool Memory = false;       // bytes of memory
    bool Pane = false;         // what the pane lists: it lists from PC again
    bool Marks = false;        // the change marks were taken or dropped
    bool Breakpoints = false;  // breakpoints or watchpoints, or their hit counts
    bool PaneTint = false;     // the pane's heat tint (the profile) was switched or cleared
    bool Console = false;      // the CP/M console screen may have changed
    bool ShowConsole = false;  // the console window comes up
    bool FollowPc = false;     // the immediate-assembly address box takes PC (after a step or run)
    bool Running = false;      // a run goes on: only registers, counters and console redraw
    bool ResumeRun = false;    // a debugger run that waited for console input is active again
    std::optional<std::uint64_t> LastTStates;  // T-states of the last instruction, when known
    std::optional<std::string> StartBox;       // new text of the hex view's start box
    std::optional<std::string> Status;         // for the main window's status line
    bool StatusError = false;

    // Everything a step or run can change.
    static Changes AfterRun();
    // A status line and nothing else.
    static Changes Message(std::string text, bool error = false);
};

class ChangeHub {
public:
    using Listener = std::function<void(const Changes&)>;
    // Listeners hear every change in the order they were added.
    void Listen(Listener listener) { listeners_.push_back(std::move(listener)); }
    void Publish(const Changes& changes) const {
        for (const Listener& l : listeners_) l(changes);
    }

private:
    std::vector<Listener> listeners_;
};

}  // namespace tolvar
