#pragma once
// A stream a command writes to, read back whole for assertions.
#include <cstdio>
#include <string>
#include <vector>

namespace velmora {

class CapturedFile {
  public:
    CapturedFile() : file_(std::tmpfile()) {}
    ~CapturedFile() { std::fclose(file_); }
    CapturedFile(const CapturedFile&) = delete;
    CapturedFile& operator=(const CapturedFile&) = delete;
    std::FILE* get() const { return file_; }
    std::string text() const {
        std::fflush(file_);
        std::rewind(file_);
        std::string out;
        char buffer[4096];
        while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, file_)) out.append(buffer, n);
        return out;
    }

    // The text's lines without their line ends; a last line without one is left out.
    std::vector<std::string> lines() const {
        const std::string all = text();
        std::vector<std::string> out;
        std::size_t from = 0;
        for (std::size_t at = all.find('\n'); at != std::string::npos; at = all.find('\n', from)) {
            out.push_back(all.substr(from, at - from));
            from = at + 1;
        }
        return out;
    }

  private:
    std::FILE* file_;
};

}  // namespace velmora
