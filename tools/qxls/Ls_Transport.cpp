// Reading and writing framed messages.
#include "Ls_Transport.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace qx {

bool LsTransport::Fill() {
    if (closed_) return false;
    char chunk[65536];
    for (;;) {
        ssize_t n = read(in_, chunk, sizeof chunk);
        if (n > 0) {
            buffer_.append(chunk, size_t(n));
            return true;
        }
        if (n < 0 && errno == EINTR) continue;
        closed_ = true;
        return false;
    }
}

bool LsTransport::Pending(int timeout_ms) {
    if (!buffer_.empty() || closed_) return true;
    pollfd p{in_, POLLIN, 0};
    return poll(&p, 1, timeout_ms) > 0;
}

LsTransport::Read LsTransport::Next(std::string &body) {
    // Headers end with an empty line; only Content-Length matters.
    size_t end;
    while ((end = buffer_.find("\r\n\r\n")) == std::string::npos) {
        if (buffer_.size() > 65536) { // no header is this long: drop what came and start over
            buffer_.clear();
            return Read::Bad;
        }
        if (!Fill()) return buffer_.empty() ? Read::End : (buffer_.clear(), Read::Bad);
    }
    long long length = -1;
    size_t line = 0;
    while (line < end) {
        size_t eol = buffer_.find("\r\n", line);
        std::string header = buffer_.substr(line, eol - line);
        const std::string key = "content-length:";
        std::string lower;
        for (char c : header.substr(0, key.size()))
            lower += char(c >= 'A' && c <= 'Z' ? c + 32 : c);
        if (lower == key) {
            char *stop = nullptr;
            length = std::strtoll(header.c_str() + key.size(), &stop, 10);
            while (stop && (*stop == ' ' || *stop == '\t'))
                ++stop;
            if (!stop || *stop) length = -1;
        }
        line = eol + 2;
    }
    buffer_.erase(0, end + 4);
    if (length < 0) return Read::Bad;
    // A length beyond what is kept cannot be trusted to find the next frame: only the header is
    // dropped, and reading goes on with what follows it.
    if (size_t(length) > MaxBody) return Read::Bad;
    const size_t want = size_t(length);
    while (buffer_.size() < want) {
        if (!Fill()) {
            buffer_.clear();
            return Read::Bad;
        }
    }
    body = buffer_.substr(0, want);
    buffer_.erase(0, want);
    return Read::Message;
}

void LsTransport::Send(const std::string &body) {
    const std::string frame = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    size_t done = 0;
    while (done < frame.size()) {
        ssize_t n = write(out_, frame.data() + done, frame.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += size_t(n);
    }
}

} // namespace qx
