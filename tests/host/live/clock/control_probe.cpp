// control_probe PATCH where: where the control window of PATCH (one processor "dc" of the test's
// DC source) has its gain slider, its label field and its enabled toggle, from the same layout
// the window draws: "WIDTH HEIGHT GAIN_X GAIN_Y LABEL_X LABEL_Y ENABLED_X ENABLED_Y", the
// window's client area, then the places in it to press, the slider three quarters along.
// control_probe PATCH check TAKE: that the take of a run whose control window was pressed there
// (the slider; the field, then "ab" and Enter typed; the toggle) has, in its event log, the
// slider's value for that place, the text and the toggle turned off, each once and
// "from":"controls", and plays them: level * gain, then silence. Prints what differs and exits
// 1, or exits 0.

#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "io/wav_file.h"
#include "patch/patch_reader.h"
#include "windows/control_surface.h"

namespace {

// The values the log shows crossing from the controls to `to`, in order, as text.
std::vector<std::string> valuesFromControls(const std::filesystem::path& log, const std::string& to)
{
    std::ifstream in(log);
    std::vector<std::string> values;
    const std::string key = "\"from\":\"controls\",\"to\":\"" + to + "\",\"value\":";
    for (std::string line; std::getline(in, line);) {
        const size_t at = line.find(key);
        if (at != std::string::npos)
            values.push_back(line.substr(at + key.size(), line.rfind('}') - at - key.size()));
    }
    return values;
}

std::string floatText(float f)
{
    char text[32];
    // The shortest form that reads back as the same float, as the log writes it.
    const auto end = std::to_chars(text, text + sizeof text, f).ptr;
    return std::string(text, end);
}

std::string joined(const std::vector<std::string>& values)
{
    std::string text = "[";
    for (const auto& v : values)
        text += (text.size() > 1 ? ", " : "") + v;
    return text + "]";
}

} // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc >= 3 ? argv[2] : "";
    if (!((mode == "where" && argc == 3) || (mode == "check" && argc == 4))) {
        std::cerr << "usage: control_probe PATCH where | control_probe PATCH check TAKE\n";
        return 2;
    }
    try {
        const pmhost::Patch patch = pmhost::readPatchFile(argv[1]);
        pmhost::PlainValueQueue unused;
        const pmhost::ControlSurface surface(patch, unused);
        const pmhost::ControlLayout& layout = surface.layout();
        const int gainRow = layout.rowOf({0, 1}), enabledRow = layout.rowOf({0, 2}), labelRow = layout.rowOf({0, 4});
        if (gainRow < 0 || enabledRow < 0 || labelRow < 0) {
            std::cerr << "the patch's first processor has no gain (pin 1), enabled (pin 2) or label (pin 4) input\n";
            return 2;
        }
        const pmhost::ControlRow& gain = layout.rows()[static_cast<size_t>(gainRow)];
        const pmhost::ControlRow& enabled = layout.rows()[static_cast<size_t>(enabledRow)];
        const pmhost::ControlRow& label = layout.rows()[static_cast<size_t>(labelRow)];
        const int gainX = gain.control.x + (gain.control.width - 1) * 3 / 4;
        if (mode == "where") {
            std::cout << surface.width() << " " << surface.height() << " " << gainX << " " << gain.control.y + gain.control.height / 2 << " "
                      << label.control.x + 5 << " " << label.control.y + label.control.height / 2 << " " << enabled.control.x + 3 << " "
                      << enabled.control.y + enabled.control.height / 2 << "\n";
            return 0;
        }

        const std::filesystem::path take = argv[3];
        int failures = 0;
        const auto expect = [&failures](bool ok, const std::string& what) {
            if (!ok) {
                std::cout << what << "\n";
                ++failures;
            }
        };
        const std::vector<uint8_t> raw = pmhost::ControlLayout::sliderValueAt(gain, gainX);
        float expectedGain = 0;
        std::memcpy(&expectedGain, raw.data(), sizeof expectedGain);
        const auto gains = valuesFromControls(take / "events.jsonl", "dc.gain");
        expect(gains == std::vector<std::string>{floatText(expectedGain)},
               "dc.gain from the controls: " + joined(gains) + ", expected [" + floatText(expectedGain) + "]");
        const auto labels = valuesFromControls(take / "events.jsonl", "dc.label");
        expect(labels == std::vector<std::string>{"\"ab\""},
               "dc.label from the controls: " + joined(labels) + ", expected [\"ab\"]");
        const auto enables = valuesFromControls(take / "events.jsonl", "dc.enabled");
        expect(enables == std::vector<std::string>{"false"},
               "dc.enabled from the controls: " + joined(enables) + ", expected [false]");

        // The source plays 0.25 * gain while enabled, nothing after.
        const pmhost::io::AudioData audio = pmhost::io::readAudioFile(take / "out.wav");
        bool playedGain = false;
        for (const float s : audio.samples)
            playedGain = playedGain || std::fabs(s - 0.25f * expectedGain) < 1e-6f;
        expect(!audio.samples.empty() && audio.samples.front() == 0.25f, "the take does not start at the defaults");
        expect(playedGain, "the take never plays 0.25 * " + floatText(expectedGain));
        expect(!audio.samples.empty() && audio.samples.back() == 0.0f, "the take does not end in silence");
        return failures == 0 ? 0 : 1;
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 2;
    }
}
