#pragma once
// A minimal CP/M 2.2 environment: page zero, a BDOS console and a warm
// boot, so that .COM programs that print through CALL 5 run on the machine.
// Off unless a caller sets it up; nothing here changes how an instruction
// executes.
//
// Memory layout it sets up:
//
//   0000  JP FF03        warm boot (reaching FF03 ends the run)
//   0003  00 00          IOBYTE, current drive and user
//   0005  JP FE06        BDOS entry; (0006) = FE06 is the top of the TPA
//   005C  FCB 1, 006C FCB 2, 0080 command tail
//   0100-FE05            TPA; SP = FE04 with 0000 on the stack
//   FE06  HALT           where the BDOS call is serviced
//   FE08  disk parameter block, FE20 allocation vector (with drives)
//   FF00  17 BIOS vectors, each a HALT: boot, warm boot (FF03), console...
//
// How a call is serviced: CALL 5 runs the JP at 0005 as an ordinary
// instruction (10 T-states, R + 1) and lands on the HALT at FE06. The run
// loop stops there as it does on any HALT; Service() then undoes the HALT
// (its R step and T-states, its count), performs the function natively and
// returns as a RET would. The whole call thus counts as the one JP: one
// instruction, R + 1, 10 T-states, and the plain loop pays nothing for the
// environment. A breakpoint at 0005 stops before the call.
//
// The hook for other run loops (the debugger's): after a loop stops, with
// or without a HALT, call `Service(machine, haltedHere)` when
// `IsServiceAddress(PC)`; it finishes the call (or the warm boot) and says
// whether the run may go on. A loop that steps one instruction at a time can
// instead call `ServiceBeforeStep` when PC == 0005.
//
// The BIOS vectors CONST, CONIN, CONOUT and LIST are served the same way
// when a program calls them directly (CONST: A = FF when a key waits, else
// 00; CONIN: the key in A; CONOUT and LIST: the byte in C), then return as
// a RET would; any other BIOS entry stops the run with a message naming it.
// With drives set (SetFiles), BDOS functions 13-40 work on host folders.
//
// Register results follow CP/M 2.2: a byte result in A and L with B = H = 0;
// version 0022H in HL (A = 22, B = 00). Every register a function does not
// return keeps its value, flags included.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/machine.h"

namespace tolvar {

class CpmFiles;

inline constexpr std::uint16_t kCpmWarmBoot = 0x0000;
inline constexpr std::uint16_t kCpmBdosCall = 0x0005;
inline constexpr std::uint16_t kCpmFcb1 = 0x005C;
inline constexpr std::uint16_t kCpmFcb2 = 0x006C;
inline constexpr std::uint16_t kCpmTail = 0x0080;
inline constexpr std::uint16_t kCpmTpa = 0x0100;
inline constexpr std::uint16_t kCpmBdos = 0xFE06;      // (0006); the TPA ends below it
inline constexpr std::uint16_t kCpmStackTop = 0xFE04;  // SP at start, 0000 at FE04-FE05
inline constexpr std::uint16_t kCpmBios = 0xFF00;
inline constexpr std::uint16_t kCpmBiosWarmBoot = 0xFF03;

// The console a CP/M program talks to: standard input and output for
// tolvar-cli, the console window and its key queue for the workbench.
class CpmConsole {
public:
    virtual ~CpmConsole() = default;
    virtual void Write(std::uint8_t byte) = 0;
    // Called once after each BDOS call that wrote (tolvar-cli flushes).
    virtual void Flush() {}
    // The next input byte for functions 1 and 10, waiting for one where the
    // console can; nothing when no input can come now (the window's queue
    // is empty, standard input has ended).
    virtual std::optional<std::uint8_t> Read() = 0;
    // The next input byte if one is there now, without waiting (function 6).
    virtual std::optional<std::uint8_t> Poll() = 0;
    // Whether input is waiting (function 11).
    virtual bool Ready() = 0;
    // A byte for the list device (BDOS function 5, BIOS LIST).
    virtual void List(std::uint8_t /*byte*/) {}
    // A host error behind a file call (core/cpm_files.h), for the user.
    virtual void Report(const std::string& /*text*/) {}
};

enum class CpmStop {
    None,         // the call is done; the run may go on
    WarmBoot,     // the program reached the warm-boot vector
    SystemReset,  // BDOS function 0
    NeedInput,    // functions 1 and 10 with no input: PC is back at 0005
    Unsupported,  // an unsupported BDOS function or BIOS entry, or a disk error
                  // that ends the program ("Bdos Err On A: R/O", past 8 MB)
};

struct CpmRunResult {
    std::uint64_t Executed = 0;
    CpmStop Stop = CpmStop::None;
    bool Halted = false;        // a HALT of the program's own
    std::string Message;        // for Unsupported and NeedInput
};

class CpmEnvironment {
public:
    explicit CpmEnvironment(CpmConsole& console) : console_(&console) {}

    // The drives for the file functions 13-40 (core/cpm_files.h); without
    // them those functions are unsupported. SetUp resets them.
    void SetFiles(CpmFiles* files) { files_ = files; }
    CpmFiles* Files() const { return files_; }

    // Page zero, the BDOS and BIOS stubs, SP = FE04 with 0000 pushed, and
    // the FCBs and command tail from `args` (the words after the program's
    // name). PC is left alone. Clears a line read in progress.
    void SetUp(Machine& machine, const std::vector<std::string>& args);

    // True for FE06 and the BIOS vectors: the addresses where a run loop
    // that stopped must call Service.
    static bool IsServiceAddress(std::uint16_t pc) { return pc == kCpmBdos || pc >= kCpmBios; }

    // Finishes a BDOS call or a BIOS entry at PC (see IsServiceAddress).
    // `haltedHere`: the loop executed the HALT at PC; its R step and
    // T-states are taken back here, and the caller takes it off its own
    // instruction count. On NeedInput the JP at 0005 is taken back as well
    // (PC = 0005, R and T-states as before it): the caller's count drops by
    // one more.
    CpmStop Service(Machine& machine, bool haltedHere);

    // For a loop about to execute the instruction at 0005: performs the call
    // as one instruction (R + 1, 10 T-states). Same stops as Service.
    CpmStop ServiceBeforeStep(Machine& machine);

    // Runs at most `limit` instructions with the environment serving calls,
    // until a warm boot, function 0, a HALT of the program's own, an
    // unsupported call, missing input or the budget.
    CpmRunResult Run(Machine& machine, std::uint64_t limit);

    // The message of the last Unsupported or NeedInput stop.
    const std::string& Message() const { return message_; }

    static constexpr std::string_view kWaitingMessage = "Waiting for console input";

private:
    CpmStop Bdos(Machine& machine);
    CpmStop ReadLine(Machine& machine);
    void ReturnByte(MachineState& s, std::uint8_t value);
    void Out(std::uint8_t byte) {
        console_->Write(byte);
        wrote_ = true;
    }

    CpmStop Bios(Machine& machine, unsigned entry);

    CpmConsole* console_;
    CpmFiles* files_ = nullptr;
    std::string message_;
    std::uint8_t user_ = 0;
    bool wrote_ = false;
    // A line read (function 10) that ran out of input part-way keeps its
    // place here, so the call can go on when input comes.
    bool lineActive_ = false;
    std::uint16_t lineBuffer_ = 0;
    std::uint8_t lineCount_ = 0;
};

}  // namespace tolvar
