#pragma once
// The module side of the probe: a processor base that answers IProbe, keeps a fixed-size log,
// and pins that log the three passes. Shared by the AudioKit processors.

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "audiokit_api.h"
#include "mp_sdk_audio.h"

namespace audiokit {

// Fixed storage: appending never allocates. Entries past size() are never read, so the storage
// is left uninitialised, and it is kept small (32 KB): every processor of the kit carries one,
// and the block loop fuzzer creates one per input.
class Log {
public:
    static constexpr int32_t capacity = 1024;
    void add(const LogEntry& entry)
    {
        if (size_ < capacity)
            entries_[size_++] = entry;
        else
            ++overflow_;
    }
    int32_t size() const { return size_; }
    const LogEntry* at(int32_t i) const { return i >= 0 && i < size_ ? &entries_[i] : nullptr; }
    void clear() { size_ = 0; }
    int32_t overflow() const { return overflow_; }

private:
    LogEntry entries_[capacity];
    int32_t size_ = 0;
    int32_t overflow_ = 0;
};

class ProbedProcessor : public pmi::MpBase2, public IProbe {
public:
    // IMpUnknown of every part: the probe besides the framework's interfaces.
    int32_t queryInterface(const pmi::MpGuid& iid, void** out) override
    {
        if (std::memcmp(&iid, kProbeIid, 16) == 0) {
            *out = static_cast<IProbe*>(this);
            addRef();
            return pmi::MP_OK;
        }
        return MpBase2::queryInterface(iid, out);
    }
    int32_t queryInterface(const void* iid, void** out) override
    {
        return queryInterface(*static_cast<const pmi::MpGuid*>(iid), out);
    }
    int32_t addRef() override { return MpBase2::addRef(); }
    int32_t release() override { return MpBase2::release(); }

    int32_t logSize() override { return log_.size(); }
    const LogEntry* logEntry(int32_t index) override { return log_.at(index); }
    void clearLog() override { log_.clear(); }
    int32_t query(int32_t what, int32_t arg) override;
    int32_t command(int32_t what, int32_t arg) override;
    int32_t text(int32_t what, const char* in, char* out, int32_t capacity) override;

    void onStreamingChange(bool nowStreaming) override
    {
        MpBase2::onStreamingChange(nowStreaming);
        note(kStreamingChange, -1, 0, 0, nowStreaming, streamingPinCount);
    }

    void note(int32_t what, int32_t pin, int32_t kind, int32_t time, int32_t a = 0, int32_t b = 0,
              int32_t c = 0)
    {
        log_.add({what, pin, kind, time, blockOffset, a, b, c});
    }

    // The event a Logged pin is delivering, for handlers that want to see it.
    const pmi::MpBlockEvent* deliveringEvent = nullptr;

protected:
    // A processor's pins in member order, for the queries; set by each class.
    std::vector<pmi::MpPinBase*> members;
    // The render functions the probe can select.
    pmi::RenderFunction mainRender = &MpBase2::renderNothing;
    pmi::RenderFunction otherRender = &MpBase2::renderNothing;

    // The text input's value as UTF-8, for processors that have one.
    virtual std::string textValue() { return {}; }

    void noteRender(int32_t frames, int32_t which)
    {
        note(kRender, -1, 0, 0, frames, finalSpan ? 1 : 0, which);
    }

private:
    Log log_;
    std::vector<pmi_sdk::OwningRef<pmi::IMpHostNamedObject>> named_;
};

// Logs each pass before the pin's own behaviour.
template <typename Pin>
class Logged : public Pin {
public:
    void beginEvent(const pmi::MpBlockEvent* e) override
    {
        probe()->note(kBegin, e->pinIndex, e->kind, e->time);
        Pin::beginEvent(e);
    }
    void deliverEvent(const pmi::MpBlockEvent* e) override
    {
        probe()->note(kDeliver, e->pinIndex, e->kind, e->time);
        probe()->deliveringEvent = e;
        Pin::deliverEvent(e);
        probe()->deliveringEvent = nullptr;
    }
    void endEvent(const pmi::MpBlockEvent* e) override
    {
        probe()->note(kEnd, e->pinIndex, e->kind, e->time);
        Pin::endEvent(e);
    }

private:
    ProbedProcessor* probe() const { return static_cast<ProbedProcessor*>(this->owner); }
};

} // namespace audiokit
