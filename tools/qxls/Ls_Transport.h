// The language server's transport: JSON-RPC messages framed with Content-Length headers over a
// pair of file descriptors.
#pragma once
#include <string>

namespace qx {

class LsTransport {
public:
    LsTransport(int in, int out) : in_(in), out_(out) {}
    enum class Read { Message, Bad, End };
    // The next message's body. Bad: a frame that could not be read (its bytes are skipped);
    // End: the input is closed.
    Read Next(std::string &body);
    // True when a message (or the end of input) is waiting.
    bool Pending(int timeout_ms = 0);
    void Send(const std::string &body);

    // The largest message body accepted.
    static constexpr size_t MaxBody = size_t(256) << 20;

private:
    bool Fill();
    int in_, out_;
    std::string buffer_;
    bool closed_ = false;
};

} // namespace qx
