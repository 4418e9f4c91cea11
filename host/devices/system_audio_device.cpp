/*
 * Plays a patch's audio through the system's audio I/O library as an AudioDevice. The constructor
 * starts the library and resolves the user's device choice with findDevice, which ranks host APIs
 * through preferredApi. The patch then registers its ports with the add methods, and activate()
 * opens one stream whose C callback, onStreamCycle, hands each block to onCycle. onCycle runs the
 * AudioProcess while cycleInput_ points at the block's input, then sums the per-output buffers
 * that audioOutput hands out onto the device's channels. The library's audio thread and the host's
 * thread share cycleInput_, xruns_ and finished_, and deactivate() must run before the library is
 * terminated.
 */
#include "devices/system_audio_device.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include <portaudio.h>

#include "core/host_error.h"

namespace pmhost {

namespace {

// The library, started for as long as one of these lives (it counts its own starts).
class Library {
public:
    Library()
    {
        const PaError e = Pa_Initialize();
        if (e != paNoError)
            throw HostError(std::string("the system's audio could not be started: ") + Pa_GetErrorText(e));
    }
    // Terminate pairs with the successful Initialize in the constructor; copying is deleted so
    // that each pair runs only once.
    ~Library() { Pa_Terminate(); }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
};

std::string lower(std::string text)
{
    // Casting through unsigned char keeps std::tolower defined for bytes above 127, such as those
    // in UTF-8 names.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Short name of a device's host API: fixed names for WASAPI and MME, so description() can test for
// "WASAPI"; the library's own name for any other API; and "?" when the device or its API is
// unknown.
std::string apiName(PaDeviceIndex device)
{
    const PaDeviceInfo* info = Pa_GetDeviceInfo(device);
    const PaHostApiInfo* api = info ? Pa_GetHostApiInfo(info->hostApi) : nullptr;
    if (!api)
        return "?";
    switch (api->type) {
    case paWASAPI:
        return "WASAPI";
    case paMME:
        return "MME";
    default:
        return api->name ? api->name : "?";
    }
}

// The kind of device chosen first: WASAPI when it has a default output device, else MME.
PaHostApiIndex preferredApi()
{
    // A negative index means the library has no WASAPI. A WASAPI without a default output device
    // is passed over too, and the library's default host API is used instead.
    const PaHostApiIndex wasapi = Pa_HostApiTypeIdToHostApiIndex(paWASAPI);
    if (wasapi >= 0) {
        const PaHostApiInfo* info = Pa_GetHostApiInfo(wasapi);
        if (info && info->deviceCount > 0 && info->defaultOutputDevice != paNoDevice)
            return wasapi;
    }
    return Pa_GetDefaultHostApi();
}

// The default output of the preferred API, else the library's overall default. The result is
// paNoDevice when neither has one, which findDevice and listSystemAudioDevices check.
PaDeviceIndex defaultOutput()
{
    const PaHostApiInfo* info = Pa_GetHostApiInfo(preferredApi());
    if (info && info->defaultOutputDevice != paNoDevice)
        return info->defaultOutputDevice;
    return Pa_GetDefaultOutputDevice();
}

// Library indices of the devices that can play, in the library's order; devices that only record
// are left out. These are the numbers that --device is checked against.
std::vector<PaDeviceIndex> outputDevices()
{
    std::vector<PaDeviceIndex> devices;
    const PaDeviceIndex count = Pa_GetDeviceCount();
    for (PaDeviceIndex i = 0; i < count; ++i) {
        const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
        if (info && info->maxOutputChannels > 0)
            devices.push_back(i);
    }
    return devices;
}

// Each call reruns defaultOutput() to mark the default device. The word "channel" is singular only
// for exactly one channel, and the default rate is truncated, so 44100.0 shows as 44100.
std::string line(PaDeviceIndex device)
{
    const PaDeviceInfo* info = Pa_GetDeviceInfo(device);
    return std::to_string(device) + ": " + info->name + " - " + apiName(device) + ", " +
           std::to_string(info->maxOutputChannels) + (info->maxOutputChannels == 1 ? " channel" : " channels") +
           " at " + std::to_string(static_cast<long>(info->defaultSampleRate)) + " Hz" +
           (device == defaultOutput() ? " (default)" : "");
}

const char* const kNoDevice =
    "no audio output device: the system has none, or its audio service is not running. "
    "`pmhost play --device none` plays on the device-free clock, which needs none";

// Each device goes on its own indented line, to be appended to an error message after "there
// are:".
std::string deviceList()
{
    std::string text;
    for (PaDeviceIndex d : outputDevices())
        text += "\n  " + line(d);
    return text;
}

// `wanted` as the user gave it: an index from the list, or (a part of) a name.
PaDeviceIndex findDevice(const std::string& wanted)
{
    // Checked first, so every branch below, the empty choice included, fails with kNoDevice when
    // nothing can play.
    const std::vector<PaDeviceIndex> devices = outputDevices();
    if (devices.empty())
        throw HostError(kNoDevice);
    // An empty choice takes the default output, which can still be missing even when output
    // devices exist.
    if (wanted.empty()) {
        const PaDeviceIndex d = defaultOutput();
        if (d == paNoDevice)
            throw HostError(std::string(kNoDevice));
        return d;
    }
    // Here wanted is non-empty, so all digits means an index. A string of more than six digits is
    // not handed to std::stol, which throws on numbers out of range; -1 then fails the lookup. The
    // index must appear in outputDevices(), so the number of an input-only device is refused as
    // well.
    if (std::all_of(wanted.begin(), wanted.end(), [](unsigned char c) { return std::isdigit(c); })) {
        const long index = wanted.size() <= 6 ? std::stol(wanted) : -1;
        if (std::find(devices.begin(), devices.end(), index) == devices.end())
            throw HostError("--device " + wanted + ": no output device has that number; there are:" + deviceList());
        return static_cast<PaDeviceIndex>(index);
    }
    // The whole name, else a part of it; of several, those of the preferred kind.
    const std::string key = lower(wanted);
    std::vector<PaDeviceIndex> matches;
    for (PaDeviceIndex d : devices)
        if (lower(Pa_GetDeviceInfo(d)->name) == key)
            matches.push_back(d);
    if (matches.empty())
        for (PaDeviceIndex d : devices)
            if (lower(Pa_GetDeviceInfo(d)->name).find(key) != std::string::npos)
                matches.push_back(d);
    // For example, two devices both named "Speakers", one WASAPI and one MME, both match exactly;
    // keeping only those of the preferred API leaves one. If none is of that API, all the matches
    // stay and the ambiguity is reported.
    if (matches.size() > 1) {
        const PaHostApiIndex api = preferredApi();
        std::vector<PaDeviceIndex> preferred;
        for (PaDeviceIndex d : matches)
            if (Pa_GetDeviceInfo(d)->hostApi == api)
                preferred.push_back(d);
        if (!preferred.empty())
            matches = preferred;
    }
    if (matches.empty())
        throw HostError("--device \"" + wanted + "\": no output device has that name; there are:" + deviceList());
    // Still several matches: each is listed with its number, so the user can pass that number
    // instead.
    if (matches.size() > 1) {
        std::string which;
        for (PaDeviceIndex d : matches)
            which += "\n  " + line(d);
        throw HostError("--device \"" + wanted + "\" names several output devices; give one's number:" + which);
    }
    return matches.front();
}

// Bridges the library's C callback to the object: self is the this given to Pa_OpenStream, and the
// timing info is unused.
int onStreamCycle(const void* input, void* output, unsigned long frames, const PaStreamCallbackTimeInfo*,
                  PaStreamCallbackFlags flags, void* self)
{
    return static_cast<SystemAudioDevice*>(self)->onCycle(input, output, frames, flags);
}

// The library calls this when the stream ends for any reason. It only sets the flag that stopped()
// reads.
void onStreamFinished(void* self)
{
    static_cast<SystemAudioDevice*>(self)->onFinished();
}

std::string failure(const std::string& what, PaError e)
{
    return what + ": " + Pa_GetErrorText(e);
}

} // namespace

// If findDevice throws, the destructor never runs for this half-built object, so the library start
// is undone here before the error passes on.
SystemAudioDevice::SystemAudioDevice(const std::string& device, uint32_t blockSize) : blockSize_(blockSize)
{
    const PaError e = Pa_Initialize();
    if (e != paNoError)
        throw HostError(failure("the system's audio could not be started", e));
    try {
        device_ = findDevice(device);
    } catch (...) {
        Pa_Terminate();
        throw;
    }
    const PaDeviceInfo* info = Pa_GetDeviceInfo(device_);
    name_ = info->name;
    api_ = apiName(device_);
    // Rounds to the nearest whole rate: 44099.6 + 0.5 gives 44100 after truncation.
    sampleRate_ = static_cast<uint32_t>(info->defaultSampleRate + 0.5);
    // Every channel the device offers is opened, and onCycle spreads the outputs over them.
    channels_ = info->maxOutputChannels;
    // A block of zeros that audioInput hands out when there is no input to read.
    silence_.assign(blockSize_, 0.0f);
}

// The stream is closed before the library is terminated.
SystemAudioDevice::~SystemAudioDevice()
{
    deactivate();
    Pa_Terminate();
}

std::string SystemAudioDevice::description() const
{
    return "the audio device \"" + name_ + "\" (" + api_ + (api_ == "WASAPI" ? ", shared mode" : "") + ")";
}

// Each output gets its own buffer of blockSize_ frames up front, so onCycle never allocates. The
// returned index is the output's position in both outputs_ and outputNames_.
int SystemAudioDevice::addAudioOutput(const std::string& name)
{
    outputNames_.push_back(name);
    outputs_.emplace_back(blockSize_, 0.0f);
    return static_cast<int>(outputNames_.size() - 1);
}

int SystemAudioDevice::addAudioInput(const std::string& name)
{
    // Only the first input chooses the input device: the default input of the output device's host
    // API. Later inputs reuse that device and are spread over its channels by index.
    if (inputNames_.empty()) {
        const PaDeviceInfo* info = Pa_GetDeviceInfo(device_);
        const PaHostApiInfo* api = Pa_GetHostApiInfo(info->hostApi);
        inputDevice_ = api ? api->defaultInputDevice : paNoDevice;
        const PaDeviceInfo* input = inputDevice_ == paNoDevice ? nullptr : Pa_GetDeviceInfo(inputDevice_);
        if (!input || input->maxInputChannels < 1)
            throw HostError("the patch's [live] input \"" + name + "\" needs an input device, and the " + api_ +
                            " devices have no default input device");
        inputName_ = input->name;
        inputChannels_ = input->maxInputChannels;
    }
    inputNames_.push_back(name);
    return static_cast<int>(inputNames_.size() - 1);
}

int SystemAudioDevice::addMidiInput(const std::string& name)
{
    midiNames_.push_back(name);
    return static_cast<int>(midiNames_.size() - 1);
}

std::string SystemAudioDevice::audioOutputName(int index) const
{
    // Channel numbers are shown 1-based. std::max keeps the channel count passed on at least 1.
    const std::vector<size_t> ports =
        playbackPortsOf(static_cast<size_t>(index), outputNames_.size(), static_cast<size_t>(std::max(channels_, 1)));
    std::string channels = ports.size() == 1 ? " (channel " : " (channels ";
    for (size_t i = 0; i < ports.size(); ++i)
        channels += (i == 0 ? "" : " and ") + std::to_string(ports[i] + 1);
    return outputNames_.at(static_cast<size_t>(index)) + channels + " of \"" + name_ + "\")";
}

std::string SystemAudioDevice::audioInputName(int index) const
{
    // Uses the same modulo rule as audioInput: with a stereo input, inputs 0, 1 and 2 read
    // channels 1, 2 and 1.
    return inputNames_.at(static_cast<size_t>(index)) + " (channel " +
           std::to_string(index % std::max(inputChannels_, 1) + 1) + " of \"" + inputName_ + "\")";
}

// The frame count is ignored, because every buffer holds blockSize_ frames.
float* SystemAudioDevice::audioOutput(int index, uint32_t) const
{
    return outputs_[static_cast<size_t>(index)].data();
}

const float* SystemAudioDevice::audioInput(int index, uint32_t) const
{
    // Outside a cycle, or with no input stream, every input reads as blockSize_ frames of silence.
    if (!cycleInput_ || inputChannels_ < 1)
        return silence_.data();
    // With paNonInterleaved, the library's input is an array of per-channel pointers, and the
    // index is wrapped onto the channel count.
    return static_cast<const float* const*>(cycleInput_)[index % inputChannels_];
}

void SystemAudioDevice::activate(AudioProcess& process)
{
    // A second activate while the stream runs is ignored and keeps the first process.
    if (active_)
        return;
    process_ = &process;
    PaStreamParameters out{};
    out.device = device_;
    out.channelCount = channels_;
    // Non-interleaved, so each channel is its own float array, matching the per-output buffers.
    out.sampleFormat = paFloat32 | paNonInterleaved;
    out.suggestedLatency = Pa_GetDeviceInfo(device_)->defaultLowOutputLatency;
    PaStreamParameters in{};
    if (!inputNames_.empty()) {
        in.device = inputDevice_;
        in.channelCount = inputChannels_;
        in.sampleFormat = paFloat32 | paNonInterleaved;
        in.suggestedLatency = Pa_GetDeviceInfo(inputDevice_)->defaultLowInputLatency;
    }
    PaStream* stream = nullptr;
    // Input is opened only when the patch asked for [live] inputs. The stream runs at the device's
    // default rate in blocks of blockSize_ frames, and each block calls onStreamCycle with this.
    PaError e = Pa_OpenStream(&stream, inputNames_.empty() ? nullptr : &in, &out, sampleRate_, blockSize_, paNoFlag,
                              onStreamCycle, this);
    if (e != paNoError)
        throw HostError(failure(description() + " refused a stream of " + std::to_string(channels_) +
                                    " channels at " + std::to_string(sampleRate_) + " Hz" +
                                    (inputNames_.empty() ? "" : " with input from \"" + inputName_ + "\""),
                                e));
    // stream_ and active_ are set before starting, so a failed start can go through deactivate(),
    // which closes the stream. finished_ is cleared so that an earlier stream's end does not count
    // as this one's.
    stream_ = stream;
    Pa_SetStreamFinishedCallback(stream, onStreamFinished);
    finished_ = false;
    active_ = true;
    e = Pa_StartStream(stream);
    if (e != paNoError) {
        deactivate();
        throw HostError(failure(description() + " did not start", e));
    }
}

void SystemAudioDevice::deactivate()
{
    // Does nothing when no stream is open, so the destructor can call it whether or not activate
    // ever succeeded.
    if (!stream_)
        return;
    // Cleared first, so stopped() reports no unexpected stop for a stream the host closes itself.
    active_ = false;
    auto* stream = static_cast<PaStream*>(stream_);
    Pa_StopStream(stream);
    Pa_CloseStream(stream);
    stream_ = nullptr;
}

// There are no connections to make, because onCycle routes every output to a fixed channel.
std::vector<std::string> SystemAudioDevice::connectOutputs(bool)
{
    // The output lines above say which channel each output plays on.
    return {};
}

std::vector<std::string> SystemAudioDevice::notes() const
{
    if (midiNames_.empty())
        return {};
    return {"the MIDI inputs receive nothing: the Windows build has no MIDI input ports yet"};
}

bool SystemAudioDevice::stopped() const
{
    // Only an active stream can count as stopped: either the finished callback has fired, or the
    // library says the stream is no longer running. The acquire load pairs with the release store
    // in onFinished.
    return active_ && (finished_.load(std::memory_order_acquire) || Pa_IsStreamActive(static_cast<PaStream*>(stream_)) != 1);
}

std::string SystemAudioDevice::stopReason() const
{
    return "the stream ended (the device was removed, or the system's audio service stopped)";
}

int SystemAudioDevice::onCycle(const void* input, void* output, unsigned long frames, unsigned long flags) noexcept
{
    auto* const* channels = static_cast<float* const*>(output);
    // Any under- or overflow the library reports in a cycle counts as one xrun.
    if (flags & (paOutputUnderflow | paOutputOverflow | paInputUnderflow | paInputOverflow))
        xruns_.fetch_add(1, std::memory_order_relaxed);
    // A larger block would overrun the blockSize_ output buffers, so it is skipped and counted;
    // smaller blocks are processed as they come.
    if (frames > blockSize_) {
        // The stream was opened for blocks of blockSize_; anything else plays silence.
        for (int c = 0; c < channels_; ++c)
            std::memset(channels[c], 0, frames * sizeof(float));
        xruns_.fetch_add(1, std::memory_order_relaxed);
        return paContinue;
    }
    // cycleInput_ is set only while process() runs, so audioInput reads this cycle's input then
    // and silence at any other time.
    cycleInput_ = input;
    process_->process(static_cast<uint32_t>(frames));
    cycleInput_ = nullptr;
    // The channels are cleared first because the outputs are added into them, not copied.
    for (int c = 0; c < channels_; ++c)
        std::memset(channels[c], 0, frames * sizeof(float));
    // As playbackPortsOf says, without its list (this is the audio thread).
    const bool mono = outputs_.size() == 1 && channels_ >= 2;
    for (size_t i = 0; i < outputs_.size(); ++i) {
        const float* from = outputs_[i].data();
        const int first = static_cast<int>(i) % channels_;
        for (int c = first; c <= (mono ? 1 : first); ++c) {
            float* to = channels[c];
            for (unsigned long f = 0; f < frames; ++f)
                to[f] += from[f];
        }
    }
    // paContinue keeps the stream running; stopping is left to deactivate().
    return paContinue;
}

void SystemAudioDevice::onFinished() noexcept
{
    finished_.store(true, std::memory_order_release);
}

std::vector<std::string> listSystemAudioDevices()
{
    // The Library guard keeps the library started for this listing only, and terminates it on
    // return or on a throw.
    Library library;
    std::vector<std::string> lines;
    const PaDeviceIndex first = defaultOutput();
    if (first != paNoDevice)
        lines.push_back(line(first));
    // The default is skipped here because it already heads the list.
    for (PaDeviceIndex d : outputDevices())
        if (d != first)
            lines.push_back(line(d));
    return lines;
}

} // namespace pmhost
