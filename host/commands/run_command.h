#pragma once
// `pmhost run`: runs one processor of a module offline, block by block, with timed events and
// test signals at its inputs, and reports what it sent and where its audio outputs carried
// signal. The processor runs in the engine, as a patch of one instance.

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "commands/subcommand.h"

namespace pmhost {

struct RunRequest {
    std::filesystem::path module;
    std::string identifier;   // the processor class; empty: the first processor described
    int64_t frames = 4800;    // samples to run
    int32_t blockSize = 64;
    int32_t sampleRate = 48000;
    // "TIME:name=value" for control inputs, "TIME:name=midi:90 3C 64" for MIDI inputs (bytes
    // in hexadecimal); TIME in samples from the start.
    std::vector<std::string> events;
    // "name=SIGNAL" for audio inputs, from sample 0: sine:FREQUENCY[:AMPLITUDE] (0.5 unless
    // given), noise[:AMPLITUDE[:SEED]], dc:VALUE or impulse[:SAMPLE[:AMPLITUDE]].
    std::vector<std::string> signals;
    // Hold the processor to its settled declarations (EngineOptions::checkSettledClaims).
    bool check = false;
    // Where a long run reports how far it has come (RunProgress); null: nowhere.
    std::ostream* progress = nullptr;
};

// Throws HostError with a clear cause (module, description, pin, event text).
void runProcessor(const RunRequest& request, std::ostream& out);

class RunCommand : public Subcommand {
public:
    explicit RunCommand(CLI::App& app);
    int run(std::ostream& out, std::ostream& err) override;

private:
    RunRequest request_;
    std::string module_;
};

} // namespace pmhost
