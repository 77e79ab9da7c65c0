// Writes each known case's text as a seed for the fuzzer: one file per case,
// in UTF-16LE, the form the fuzzer reads its input in.
#include "tests/vcl/str_to_int_cases.h"

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ios>
#include <string>
#include <string_view>
#include <system_error>

namespace {

// "hexadecimal after $" becomes "07-hexadecimal-after-dollar": a plain file name.
std::string FileName(std::size_t index, std::string_view name)
{
    std::string file = (index < 9 ? "0" : "") + std::to_string(index + 1) + '-';
    for (char c : name) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
            file += c;
        else if (c == '$')
            file += "dollar";
        else if (file.back() != '-')
            file += '-';
    }
    return file;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_seeds FOLDER\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    // Seeds of cases since removed must not linger.
    std::error_code error;
    std::filesystem::remove_all(folder, error);
    if (!error)
        std::filesystem::create_directories(folder, error);
    if (error) {
        std::fprintf(
            stderr, "write_seeds: cannot make %s: %s\n", folder.c_str(), error.message().c_str());
        return 1;
    }
    std::size_t index = 0;
    for (const StrToIntCase &known : kStrToIntCases) {
        const std::filesystem::path file = folder / FileName(index++, known.name);
        std::ofstream out(file, std::ios::binary);
        for (char16_t c : known.text)
            out << char(c & 0xFF) << char(c >> 8);
        out.close();
        if (!out) {
            std::fprintf(stderr, "write_seeds: cannot write %s\n", file.c_str());
            return 1;
        }
    }
    return 0;
}
