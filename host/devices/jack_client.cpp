#include "devices/jack_client.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <pthread.h>
#include <cstring>
#include <iostream>
#include <thread>

#include <jack/jack.h>
#include <jack/midiport.h>

#include "core/host_error.h"
#include "devices/audio_device.h"

namespace pmhost {

namespace {

// libjack reports on stderr by default: a failed open prints several lines of its own before
// we can say what went wrong in one, and a server that goes away gives a dozen lines about
// sockets. Its messages are kept off the terminal: counted, the last one kept, for the run's
// summary to mention. They may come from any of libjack's threads; one that finds another
// being stored is only counted.
std::atomic<uint64_t> jackMessages{0};
std::atomic_flag storingMessage = ATOMIC_FLAG_INIT;
char lastJackMessage[256] = {};

void jackError(const char* message)
{
    jackMessages.fetch_add(1, std::memory_order_relaxed);
    if (storingMessage.test_and_set(std::memory_order_acquire))
        return;
    std::snprintf(lastJackMessage, sizeof lastJackMessage, "%s", message ? message : "");
    storingMessage.clear(std::memory_order_release);
}

void jackInfo(const char*) {}

constexpr std::chrono::seconds kServerFailedGrace{1};

std::string openFailure(jack_status_t status, const std::string& serverLabel)
{
    if (status & (JackServerFailed | JackServerError))
        return "cannot reach the JACK server \"" + serverLabel +
               "\": no such server is running. Start one (for example `jackd -d alsa`, or "
               "`jackd -d dummy` without a sound card), or on a PipeWire desktop run pmhost "
               "under `pw-jack`; --server NAME picks a server by name";
    if (status & JackVersionError)
        return "the JACK server \"" + serverLabel + "\" speaks another protocol version than this libjack";
    if (status & JackShmFailure)
        return "cannot reach the JACK server \"" + serverLabel + "\": shared memory is not available";
    return "the JACK server \"" + serverLabel + "\" refused the client (status 0x" +
           [&] {
               char hex[16];
               std::snprintf(hex, sizeof hex, "%x", static_cast<unsigned>(status));
               return std::string(hex);
           }() + ")";
}

} // namespace

namespace {

// The server libjack opens when none is named: the one $JACK_DEFAULT_SERVER names, else "default".
std::string defaultServerName()
{
    const char* named = std::getenv("JACK_DEFAULT_SERVER");
    return named && *named ? named : "default";
}

} // namespace

JackClient::JackClient(const std::string& clientName, const std::string& serverName)
    : serverLabel_(serverName.empty() ? defaultServerName() : serverName)
{
    jack_set_error_function(jackError);
    jack_set_info_function(jackInfo);
    int options = JackNoStartServer;
    if (!serverName.empty())
        options |= JackServerName;
    // libjack's registry of servers is shared by every server on the machine: while another one
    // starts or stops, a running server was seen to refuse a client as if it were not there. Such
    // a refusal is believed only after it has held for a second.
    jack_status_t status{};
    for (const auto giveUp = std::chrono::steady_clock::now() + kServerFailedGrace;;) {
        status = {};
        client_ = serverName.empty()
                      ? jack_client_open(clientName.c_str(), static_cast<jack_options_t>(options), &status)
                      : jack_client_open(clientName.c_str(), static_cast<jack_options_t>(options), &status,
                                         serverName.c_str());
        if (client_ || !(status & JackServerFailed) || std::chrono::steady_clock::now() >= giveUp)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (!client_)
        throw HostError(openFailure(status, serverLabel_));
    // What it said while opening is behind us.
    jackMessages = 0;

    name_ = jack_get_client_name(client_);
    sampleRate_ = jack_get_sample_rate(client_);
    blockSize_ = jack_get_buffer_size(client_);
    currentBlockSize_ = blockSize_;
    jack_set_process_callback(client_, &JackClient::onProcess, this);
    jack_set_xrun_callback(client_, &JackClient::onXrun, this);
    jack_set_buffer_size_callback(client_, &JackClient::onBufferSize, this);
    jack_on_info_shutdown(client_, &JackClient::onShutdown, this);
}

JackClient::~JackClient()
{
    deactivate();
    if (client_)
        jack_client_close(client_);
}

int JackClient::addPort(std::vector<jack_port_t*>& ports, const std::string& name, const char* type,
                        unsigned long flags)
{
    jack_port_t* port = jack_port_register(client_, name.c_str(), type, flags, 0);
    if (!port)
        throw HostError("the JACK server \"" + serverLabel_ + "\" refused the port \"" + name +
                        "\" (names must be unique and at most " +
                        std::to_string(jack_port_name_size() - jack_client_name_size()) + " bytes)");
    ports.push_back(port);
    return static_cast<int>(ports.size() - 1);
}

int JackClient::addAudioOutput(const std::string& name)
{
    return addPort(audioOutputs_, name, JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput);
}

int JackClient::addAudioInput(const std::string& name)
{
    return addPort(audioInputs_, name, JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput);
}

int JackClient::addMidiInput(const std::string& name)
{
    return addPort(midiInputs_, name, JACK_DEFAULT_MIDI_TYPE, JackPortIsInput);
}

std::string JackClient::portName(const std::vector<jack_port_t*>& ports, int index) const
{
    return jack_port_name(ports.at(static_cast<size_t>(index)));
}

std::string JackClient::audioOutputName(int index) const { return portName(audioOutputs_, index); }
std::string JackClient::audioInputName(int index) const { return portName(audioInputs_, index); }
std::string JackClient::midiInputName(int index) const { return portName(midiInputs_, index); }

float* JackClient::audioOutput(int index, uint32_t frames) const
{
    return static_cast<float*>(jack_port_get_buffer(audioOutputs_[static_cast<size_t>(index)], frames));
}

const float* JackClient::audioInput(int index, uint32_t frames) const
{
    return static_cast<const float*>(jack_port_get_buffer(audioInputs_[static_cast<size_t>(index)], frames));
}

uint32_t JackClient::midiEventCount(int index, uint32_t frames) const
{
    return jack_midi_get_event_count(jack_port_get_buffer(midiInputs_[static_cast<size_t>(index)], frames));
}

bool JackClient::midiEvent(int index, uint32_t frames, uint32_t i, JackMidiEvent& event) const
{
    jack_midi_event_t e{};
    if (jack_midi_event_get(&e, jack_port_get_buffer(midiInputs_[static_cast<size_t>(index)], frames), i) != 0)
        return false;
    event.frame = e.time;
    event.bytes = e.buffer;
    event.size = e.size;
    return true;
}

void JackClient::activate(JackProcess& process)
{
    process_ = &process;
    if (jack_activate(client_) != 0)
        throw HostError("the JACK server \"" + serverLabel_ + "\" did not start the client \"" + name_ + "\"");
    active_ = true;
}

void JackClient::deactivate()
{
    if (active_ && client_ && !shutDown())
        jack_deactivate(client_);
    active_ = false;
}

std::vector<std::string> JackClient::connectOutputsToPlayback()
{
    std::vector<std::string> made;
    const char** playback = jack_get_ports(client_, nullptr, JACK_DEFAULT_AUDIO_TYPE,
                                           JackPortIsPhysical | JackPortIsInput);
    if (!playback)
        return made;
    size_t count = 0;
    while (playback[count])
        ++count;
    for (size_t i = 0; i < audioOutputs_.size(); ++i) {
        const std::string from = jack_port_name(audioOutputs_[i]);
        for (const size_t port : playbackPortsOf(i, audioOutputs_.size(), count)) {
            const char* to = playback[port];
            const int result = jack_connect(client_, from.c_str(), to);
            if (result == 0 || result == EEXIST)
                made.push_back(from + " -> " + to);
            else
                std::cerr << "pmhost: could not connect " << from << " to " << to << "\n";
        }
    }
    jack_free(playback);
    return made;
}

float JackClient::serverLoad() const
{
    return jack_cpu_load(client_);
}

uint64_t JackClient::libraryMessages()
{
    return jackMessages.load(std::memory_order_relaxed);
}

std::string JackClient::lastLibraryMessage()
{
    if (storingMessage.test_and_set(std::memory_order_acquire))
        return {};
    std::string text = lastJackMessage;
    storingMessage.clear(std::memory_order_release);
    return text;
}

std::string JackClient::shutdownReason() const
{
    return shutDown() ? std::string(shutdownReason_) : std::string();
}

int JackClient::onProcess(uint32_t frames, void* self)
{
    // libjack ends its thread by cancelling it, asynchronously, when the client deactivates or
    // closes. A cancellation in the middle of the host's callback would unwind through frames
    // that may not be unwound (noexcept: the process ends with "terminate called without an
    // active exception"). So the callback runs to its end and a cancellation waits for it; the
    // caller of deactivate() makes sure the callback does end (live/live_run.cpp).
    int previous = PTHREAD_CANCEL_ENABLE;
    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &previous);
    auto* client = static_cast<JackClient*>(self);
    if (client->process_)
        client->process_->process(frames);
    pthread_setcancelstate(previous, nullptr);
    return 0;
}

int JackClient::onXrun(void* self)
{
    static_cast<JackClient*>(self)->xruns_.fetch_add(1, std::memory_order_relaxed);
    return 0;
}

int JackClient::onBufferSize(uint32_t frames, void* self)
{
    static_cast<JackClient*>(self)->currentBlockSize_.store(frames, std::memory_order_relaxed);
    return 0;
}

void JackClient::onShutdown(jack_status_t, const char* reason, void* self)
{
    auto* client = static_cast<JackClient*>(self);
    std::snprintf(client->shutdownReason_, sizeof client->shutdownReason_, "%s",
                  reason && *reason ? reason : "the server closed the connection");
    client->shutDown_.store(true, std::memory_order_release);
}

} // namespace pmhost
