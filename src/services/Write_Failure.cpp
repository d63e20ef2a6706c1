// Failed writes: a line on standard error, then the error of the function that wrote.
#include "services/Write_Failure.h"

#include "code/Code_Error.h"

#include <cstdio>
#include <cstring>

namespace qx {

void ReportWriteFailure(const std::string &message, const std::string &file, const std::string &reason) {
    std::fprintf(stderr, "quillex: cannot write %s: %s\n", file.c_str(), reason.c_str());
    std::fflush(stderr);
    ReportActionError(message, false);
}

void ReportWriteFailure(const std::string &message, const std::string &file, int error) {
    ReportWriteFailure(message, file, std::string(std::strerror(error)));
}

} // namespace qx
