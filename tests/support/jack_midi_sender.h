#pragma once
// A JACK client of the test's own with one MIDI output: messages handed to send() leave at the
// start of the next cycle, in order. Carried to the callback through JACK's own lock-free ring
// buffer.

#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/ringbuffer.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace pmtest {

class JackMidiSender {
public:
    JackMidiSender(const std::string& serverName, const std::string& clientName = "pmtest-midi")
    {
        jack_status_t status{};
        client_ = jack_client_open(clientName.c_str(), static_cast<jack_options_t>(JackNoStartServer | JackServerName),
                                   &status, serverName.c_str());
        if (!client_) {
            ADD_FAILURE() << "cannot open the MIDI sender on " << serverName;
            return;
        }
        port_ = jack_port_register(client_, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        ring_ = jack_ringbuffer_create(4096);
        jack_set_process_callback(client_, &JackMidiSender::process, this);
        jack_activate(client_);
    }
    ~JackMidiSender()
    {
        if (client_) {
            jack_deactivate(client_);
            jack_client_close(client_);
        }
        if (ring_)
            jack_ringbuffer_free(ring_);
    }

    std::string portName() const { return client_ ? jack_port_name(port_) : std::string(); }
    // Connects the output to `to` and returns once the connection carries messages: the
    // server has it in its graph and two cycles have run since.
    bool connect(const std::string& to) const
    {
        if (!client_ || jack_connect(client_, portName().c_str(), to.c_str()) != 0)
            return false;
        for (int i = 0; i < 500 && jack_port_connected(port_) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        const int after = cycles_.load() + 2;
        for (int i = 0; i < 500 && cycles_.load() < after; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return jack_port_connected(port_) > 0;
    }
    // One message of 1 to 3 bytes.
    void send(const std::vector<uint8_t>& message)
    {
        const uint8_t size = static_cast<uint8_t>(message.size());
        jack_ringbuffer_write(ring_, reinterpret_cast<const char*>(&size), 1);
        jack_ringbuffer_write(ring_, reinterpret_cast<const char*>(message.data()), size);
    }
    // Messages written to the port so far.
    int sent() const { return sent_.load(); }

private:
    static int process(jack_nframes_t frames, void* self)
    {
        auto* s = static_cast<JackMidiSender*>(self);
        void* buffer = jack_port_get_buffer(s->port_, frames);
        jack_midi_clear_buffer(buffer);
        uint8_t size = 0;
        while (jack_ringbuffer_read_space(s->ring_) >= 1 && jack_ringbuffer_peek(s->ring_, reinterpret_cast<char*>(&size), 1) == 1 &&
               jack_ringbuffer_read_space(s->ring_) >= 1u + size) {
            uint8_t bytes[3] = {};
            jack_ringbuffer_read_advance(s->ring_, 1);
            jack_ringbuffer_read(s->ring_, reinterpret_cast<char*>(bytes), size);
            jack_midi_event_write(buffer, 0, bytes, size);
            s->sent_.fetch_add(1);
        }
        s->cycles_.fetch_add(1);
        return 0;
    }

    jack_client_t* client_ = nullptr;
    jack_port_t* port_ = nullptr;
    jack_ringbuffer_t* ring_ = nullptr;
    std::atomic<int> sent_{0};
    std::atomic<int> cycles_{0};
};

} // namespace pmtest
