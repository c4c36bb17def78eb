#include "net/speed_meter.h"

namespace velmora {

// position_ wraps at kSamples, so the newest sample overwrites the oldest; count_ stops growing at
// 60.
void SpeedMeter::add_sample(float sample) {
    std::lock_guard lock(mutex_);
    if (position_ == kSamples) position_ = 0;
    samples_[position_++] = sample;
    if (count_ < kSamples) ++count_;
}

float SpeedMeter::average() const {
    std::lock_guard lock(mutex_);
    if (count_ == 0) return 0.0f;
    float sum = 0.0f;
    // Until the buffer is full, slots fill from 0 in order, so the first count_ slots are exactly
    // the stored samples.
    for (std::size_t i = 0; i < count_; ++i) sum += samples_[i];
    return sum / static_cast<float>(count_);
}

}  // namespace velmora
