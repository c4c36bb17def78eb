#pragma once
// Mean of the last 60 speed samples, so the shown speed follows the last half minute rather than one tick.
#include <array>
#include <cstddef>
#include <mutex>

namespace velmora {

class SpeedMeter {
public:
    void add_sample(float sample);
    // 0 before the first sample.
    float average() const;

private:
    static constexpr std::size_t kSamples = 60;
    mutable std::mutex mutex_;
    std::array<float, kSamples> samples_{};
    std::size_t position_ = 0;
    std::size_t count_ = 0;
};

}  // namespace velmora
