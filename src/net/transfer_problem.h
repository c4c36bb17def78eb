#pragma once
// Why a transfer ended without its file, as a value: the words are made where a person reads them.
#include <cstdint>
#include <string>
#include <vector>

namespace velmora {

// What an address did instead of serving the file.
enum class AddressFault {
    Status,        // an answer with an error status
    TimedOut,      // no connection in time, or a stall
    NoHost,        // the host name could not be resolved
    NoConnection,  // refused, or no route
    CutOff,        // the body broke off before its end
};

struct AddressFailure {
    std::string host{};  // with its port when the address names one
    AddressFault fault = AddressFault::NoConnection;
    long status = 0;  // Status: the answer's

    bool operator==(const AddressFailure&) const = default;
};

enum class TransferProblemKind {
    None,            // nothing to tell beyond how the transfer ended
    Addresses,       // what each address tried since the last good answer did
    System,          // a system call on the file failed
    LockedByOther,   // another process holds the part file's lock
    LengthMismatch,  // the finished part is not as long as the server said
    Symlink,         // the final name is a symbolic link
};

struct TransferProblem {
    TransferProblemKind kind = TransferProblemKind::None;
    std::string file{};                     // System, LockedByOther, LengthMismatch, Symlink
    int error = 0;                          // System: errno
    std::int64_t length = 0;                // LengthMismatch: the part's
    std::int64_t announced = 0;             // LengthMismatch: the server's
    std::vector<AddressFailure> addresses{};  // Addresses: in the order they were tried

    bool operator==(const TransferProblem&) const = default;
};

}  // namespace velmora
