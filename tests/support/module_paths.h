#pragma once
// Where the built modules are, relative to the build folder the tests run in.

#include <filesystem>
#include <string>

namespace pmtest {

inline std::filesystem::path builtModule(const std::string& name)
{
    return std::filesystem::path("modules") / (name + ".pmx");
}

// A module of the examples (build/<preset>/examples), named where a module name is taken.
struct ExampleFile {
    std::string name;
};

inline std::filesystem::path builtModule(const ExampleFile& example)
{
    return std::filesystem::path("examples") / (example.name + ".pmx");
}

inline std::filesystem::path testModule(const std::string& name)
{
    return std::filesystem::path("test_modules") / (name + ".pmx");
}

} // namespace pmtest
