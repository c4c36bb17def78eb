#pragma once
// The slots of the long actions: a slot is 1 while its action runs, so a second click finds it taken.
#include <array>
#include <atomic>
#include <cstddef>

namespace velmora {

// The long actions' slots, counted from 1.
enum BusySlot : int {
    kBusyUnused = 1,
    kBusyLookup = 2,   // the details lookup
    kBusyBatch = 3,    // queueing a space, a search or a favourites list
    kBusyLogin = 4,    // the QR login
    kBusyRefresh = 5,  // the danmaku refresh
    kBusyUpload = 6,   // the portrait upload
    kBusyLibrary = 7,  // the library scan
    kBusySubscriptions = 8,  // a check of the subscriptions
};

class BusyFlags {
  public:
    std::atomic<int>& operator[](int flag) { return flags_.at(static_cast<std::size_t>(flag - 1)); }
    // Takes the slot when it is free; false when its action already runs.
    bool claim(int flag) {
        int idle = 0;
        return (*this)[flag].compare_exchange_strong(idle, 1);
    }
    void release(int flag) { (*this)[flag].store(0); }

  private:
    std::array<std::atomic<int>, 8> flags_{};
};

}  // namespace velmora
