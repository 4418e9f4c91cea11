// demo_replay MODULES LIVE OFFLINE SAMPLES: the demo played live with the pointer (a take in LIVE, its
// panels pressed by a user), run again offline with the presses the take's event log holds,
// at the samples they reached the processors, for the SAMPLES the take holds, into OFFLINE;
// then the two takes compared. Prints
// what differs and exits 1, or exits 0 when the files are the same, byte for byte, and the MIDI
// the processors sent is the same.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "commands/patch_command.h"
#include "session/offline_run.h"

namespace {

std::string fileText(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The samples at which a panel pin's bool values crossed one of its connections, with the values.
std::vector<std::pair<int64_t, bool>> boolsInLog(const std::filesystem::path& log, const std::string& from,
                                                 const std::string& to)
{
    std::ifstream in(log);
    std::vector<std::pair<int64_t, bool>> values;
    const std::string key = "\"from\":\"" + from + "\",\"to\":\"" + to + "\"";
    for (std::string line; std::getline(in, line);)
        if (line.find(key) != std::string::npos && line.find("\"kind\":\"value\"") != std::string::npos)
            values.emplace_back(std::stoll(line.substr(line.find(':') + 1)),
                                line.find("\"value\":true") != std::string::npos);
    return values;
}

// The MIDI lines of an event log.
std::vector<std::string> midiInLog(const std::filesystem::path& log)
{
    std::ifstream in(log);
    std::vector<std::string> midi;
    for (std::string line; std::getline(in, line);)
        if (line.find("\"kind\":\"midi\"") != std::string::npos)
            midi.push_back(line);
    return midi;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::cerr << "usage: demo_replay MODULES LIVE OFFLINE SAMPLES\n";
        return 2;
    }
    const std::filesystem::path modules = argv[1], live = argv[2], offline = argv[3];
    const auto keyPresses = boolsInLog(live / "events.jsonl", "keyC.pressed", "noteC.noteGate");
    const auto routePresses = boolsInLog(live / "events.jsonl", "next.pressed", "step.advance");
    int failures = 0;
    if (keyPresses.size() != 4) {
        std::cout << "the log has " << keyPresses.size() << " values of keyC.pressed, not two presses and releases\n";
        ++failures;
    }
    if (routePresses.size() != 2) {
        std::cout << "the log has " << routePresses.size() << " values of next.pressed, not one press and release\n";
        ++failures;
    }

    pmhost::Patch demo = pmhost::demoPatch(modules, pmhost::routesPatchText());
    std::erase_if(demo.actions, [](const pmhost::PanelAction& a) { return a.scripted; });
    const auto replay = [&](const std::vector<std::pair<int64_t, bool>>& presses, const char* instance, float x,
                            float y) {
        for (const auto& [sample, down] : presses) {
            pmhost::PanelAction a;
            a.time = pmhost::PatchTime::ofSample(sample);
            a.instance = demo.findInstance(instance);
            a.kind = down ? pmhost::PanelAction::Kind::PointerDown : pmhost::PanelAction::Kind::PointerUp;
            a.flags = down ? 0x10010 : 0x10000;
            a.x = x;
            a.y = y;
            demo.actions.push_back(a);
        }
    };
    replay(keyPresses, "keyC", 35, 35);
    replay(routePresses, "next", 80, 30);
    std::stable_sort(demo.actions.begin(), demo.actions.end(),
                     [&](const pmhost::PanelAction& a, const pmhost::PanelAction& b) {
                         const int32_t rate = demo.settings.sampleRate;
                         return a.time.sampleAt(rate, rate) < b.time.sampleAt(rate, rate);
                     });
    pmhost::OfflineOptions options;
    options.outputFolder = offline;
    options.seconds = std::stod(argv[4]) / demo.settings.sampleRate;
    std::filesystem::remove_all(offline);
    pmhost::runOffline(demo, options);

    if (midiInLog(live / "events.jsonl") != midiInLog(offline / "events.jsonl")) {
        std::cout << "the notes differ from the offline run's\n";
        ++failures;
    }
    for (const char* file : {"mix.wav", "route1_dry.wav", "route2_lowpass.wav", "route3_bandpass.wav",
                             "route4_echo.wav"})
        if (fileText(live / file) != fileText(offline / file)) {
            std::cout << file << " differs from the offline run's\n";
            ++failures;
        }
    std::cout << (failures == 0 ? "the take is the offline run's\n" : "") << std::flush;
    return failures == 0 ? 0 : 1;
}
