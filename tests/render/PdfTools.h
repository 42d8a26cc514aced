#pragma once
// Reading PDF files back through poppler's command-line tools, as a reader would see them.
#include <array>
#include <cstdio>
#include <string>

namespace rt {

// What a shell command prints on its standard output.
inline std::string Shell(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    std::array<char, 4096> buf{};
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), pipe)) > 0)
        out.append(buf.data(), n);
    pclose(pipe);
    return out;
}

// A path quoted for the shell.
inline std::string Quote(const std::string& path) {
    std::string q = "'";
    for (char c : path)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Pages of the file as pdfinfo counts them, -1 when it cannot tell.
inline int PageCount(const std::string& pdf) {
    const std::string info = Shell("pdfinfo " + Quote(pdf) + " 2>/dev/null");
    const size_t at = info.find("Pages:");
    return at == std::string::npos ? -1 : std::stoi(info.substr(at + 6));
}

// The text of one page (1-based), laid out as on the page.
inline std::string PageText(const std::string& pdf, int page) {
    return Shell("pdftotext -layout -f " + std::to_string(page) + " -l " + std::to_string(page) + " " +
                 Quote(pdf) + " - 2>/dev/null");
}

} // namespace rt
