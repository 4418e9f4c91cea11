// demo_replay MODULES LIVE OFFLINE SAMPLES [--unpressed]: the demo played live with the pointer (a
// take in LIVE, its panels pressed by a user: keyC twice and the route button once; with
// --unpressed, none), run again offline with the presses the take's event log holds,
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
#include "demo_presses.h"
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
    if (argc != 5 && !(argc == 6 && std::string(argv[5]) == "--unpressed")) {
        std::cerr << "usage: demo_replay MODULES LIVE OFFLINE SAMPLES [--unpressed]\n";
        return 2;
    }
    const bool pressed = argc == 5;
    const std::filesystem::path modules = argv[1], live = argv[2], offline = argv[3];
    const auto keyPresses = boolsInLog(live / "events.jsonl", "keyC.pressed", "noteC.noteGate");
    const auto routePresses = boolsInLog(live / "events.jsonl", "next.pressed", "step.advance");
    int failures = 0;
    if (keyPresses.size() != (pressed ? 4 : 0)) {
        std::cout << "the log has " << keyPresses.size() << " values of keyC.pressed, not "
                  << (pressed ? "two presses and releases\n" : "none\n");
        ++failures;
    }
    if (routePresses.size() != (pressed ? 2 : 0)) {
        std::cout << "the log has " << routePresses.size() << " values of next.pressed, not "
                  << (pressed ? "one press and release\n" : "none\n");
        ++failures;
    }

    pmhost::Patch demo = pmhost::demoPatch(modules, pmhost::routesPatchText());
    std::erase_if(demo.actions, [](const pmhost::PanelAction& a) { return a.scripted; });
    pmtest::addPresses(demo, keyPresses, "keyC", 35, 35);
    pmtest::addPresses(demo, routePresses, "next", 80, 30);
    pmtest::sortActions(demo);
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
