// The rich-text benchmark: a help page of about 1 MB of RTF (2,000 styled paragraphs) is read, its
// height measured at 600 pixels, its first and last screens drawn (the last laid out from the top, and
// skipping what the measured paragraph heights say is above it), and a 16 MiB plain run is read;
// best and median times over a number of rounds are printed. Never part of the test run.
#include "services/RichText.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

using namespace qx;

namespace {

constexpr int Paragraphs = 2000;
constexpr int Rounds = 5;

std::string HelpPage() {
    std::string rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}{\\f1 Times New Roman;}}"
                      "{\\colortbl;\\red200\\green0\\blue0;\\red0\\green0\\blue160;}";
    for (int i = 0; i < Paragraphs; ++i) {
        rtf += i % 10 == 0 ? "\\pard\\qc\\f1\\fs32\\b Chapter " + std::to_string(i / 10) +
                                 "\\b0\\fs24\\f0\\par\\pard "
                           : "";
        for (int k = 0; k < 8; ++k)
            rtf += "Move with the \\b arrow keys\\b0 , jump with \\cf1 space\\cf0 ; collect \\i every\\i0  "
                   "gem caf\\'e9 \\u8364? ";
        rtf += "\\par\n";
    }
    return rtf + "}";
}

double Millis(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

void Report(const char *what, std::vector<double> &ms) {
    std::sort(ms.begin(), ms.end());
    std::printf("%s: best %.2f ms, median %.2f ms\n", what, ms.front(), ms[ms.size() / 2]);
}

} // namespace

int main() {
    const std::string page = HelpPage();
    const std::string plain = "{\\rtf1 " + std::string(MaxRichTextBytes, 'a') + "}";
    std::vector<double> read_ms, height_ms, draw_ms, plain_ms, last_ms, last_skip_ms;
    int height = 0;
    for (int r = 0; r < Rounds; ++r) {
        auto t0 = std::chrono::steady_clock::now();
        const RichDocument doc = ParseRtf(page);
        auto t1 = std::chrono::steady_clock::now();
        const RichMeasure measure = MeasureRichText(doc, 600, 4);
        height = measure.height;
        auto t2 = std::chrono::steady_clock::now();
        const RichImage img = RenderRichText(doc, 600, 400, 0xFFFFFF, 4);
        auto t3 = std::chrono::steady_clock::now();
        const RichImage last = RenderRichText(doc, 600, 400, 0xFFFFFF, 4, height - 400);
        auto t3a = std::chrono::steady_clock::now();
        const RichImage last_skip =
            RenderRichText(doc, 600, 400, 0xFFFFFF, 4, height - 400, &measure.heights);
        auto t3b = std::chrono::steady_clock::now();
        if (last.pixels != last_skip.pixels) return 1;
        last_ms.push_back(Millis(t3a - t3));
        last_skip_ms.push_back(Millis(t3b - t3a));
        auto t3c = std::chrono::steady_clock::now();
        const RichDocument big = ParseRtf(plain);
        auto t4 = std::chrono::steady_clock::now();
        if (img.pixels.empty() || big.paragraphs.empty()) return 1;
        read_ms.push_back(Millis(t1 - t0));
        height_ms.push_back(Millis(t2 - t1));
        draw_ms.push_back(Millis(t3 - t2));
        plain_ms.push_back(Millis(t4 - t3c));
    }
    std::printf("help page: %zu bytes of RTF, %d paragraphs, %d pixels tall at 600 wide, %d rounds\n",
                page.size(), Paragraphs + Paragraphs / 10, height, Rounds);
    Report("read", read_ms);
    Report("laid out for its height", height_ms);
    Report("first 600 x 400 screen drawn", draw_ms);
    Report("last screen drawn, laid out from the top", last_ms);
    Report("last screen drawn, skipping by measured heights", last_skip_ms);
    Report("16 MiB plain text read", plain_ms);
    return 0;
}
