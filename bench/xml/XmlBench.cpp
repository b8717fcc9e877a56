// Throughput of the editor's XML reader against pugixml and tinyxml2 on drawing-list
// answers from 1 KB to 10 MB and on documents made of one 1 MB item.
// See README.md for how to run it and how the growth exponent is fitted.

#include "CurrentDrawing.h"
#include "XmlDocument.h"

#include <benchmark/benchmark.h>
#include <pugixml.hpp>
#include <tinyxml2.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

namespace {

// A drawing-list answer of about `size` bytes, as the control would send it:
// declaration, indented "Drawing" elements with Chinese paths, the last current.
const std::string& DrawingList(std::size_t size) {
    // References to map elements survive later insertions, so a text returned for one size stays
    // valid while others are built. The registered benchmarks rely on this.
    static std::map<std::size_t, std::string> cache;
    std::string& text = cache[size];
    // operator[] has just created an empty string for a new size, so empty means not built yet.
    if (!text.empty()) return text;
    const std::string head =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<cadsofttools version=\"2\">\r\n  <Drawings>\r\n";
    const std::string tail = "  </Drawings>\r\n</cadsofttools>\r\n";
    text = head;
    char line[512];
    for (int n = 0;; ++n) {
        // Ten drawings share a folder number: n = 27 gives folder 2 and index 27. The &amp; makes
        // the readers meet a character reference in each of these lines.
        std::snprintf(line, sizeof line,
                      "    <Drawing file=\"D:\\\xE5\x9B\xBE\xE7\xBA\xB8\\\xE9\xA1\xB9\xE7\x9B\xAE%d\\"
                      "plan &amp; section %d.dwg\" current=\"false\" index=\"%d\" modified=\"1\"/>\r\n",
                      n / 10, n, n);
        // Stops before the line that would push the text past size, counting the tail but not the
        // current drawing's line. That line has 53 bytes, so a result can exceed size by up to 53.
        // The n > 0 test keeps at least one line however small size is.
        if (text.size() + std::strlen(line) + tail.size() > size && n > 0) break;
        text += line;
    }
    // Placed last, so a search from the front passes the other drawings before it finds the
    // current one.
    const std::string current = "    <Drawing file=\"D:\\current.dwg\" current=\"true\"/>\r\n";
    text += current;
    text += tail;
    return text;
}

enum Item { kText, kValue, kComment };

// Builds a document whose single item has exactly 1,048,576 bytes. The phrase has 25 bytes, so the
// loop stops after 41,944 copies, at 1,048,600, and resize cuts the extra 24. Cached like the
// drawing lists, so the returned reference stays valid.
const std::string& SingleItem(Item item) {
    static std::map<int, std::string> cache;
    std::string& text = cache[item];
    if (!text.empty()) return text;
    std::string body;
    body.reserve(1 << 20);
    while (body.size() < (1u << 20)) body += "D:\\drawings\\plan section ";  // no markup, no references
    body.resize(1 << 20);
    switch (item) {
        case kText:
            text = "<a>" + body + "</a>";
            break;
        case kValue:
            text = "<a v=\"" + body + "\"/>";
            break;
        // The body contains no double hyphen, so the comment ends at the closing mark and not
        // earlier.
        case kComment:
            text = "<a><!--" + body + "--></a>";
            break;
    }
    return text;
}

// The document is built and destroyed inside the loop, so both costs are part of the time and no
// iteration reuses the tree of the one before.
void Velmora(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        CXmlDocument doc;
        doc.Parse(text.c_str());
        benchmark::DoNotOptimize(doc.root->children);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// The editor's whole use: parse, then search the current drawing.
void VelmoraSearch(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        CXmlDocument doc;
        doc.Parse(text.c_str());
        // The search is timed too. The difference from Velmora on the same text is the cost of
        // finding the path and building its string.
        std::u16string path = FindCurrentDrawing(doc.root);
        benchmark::DoNotOptimize(path);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void Pugixml(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        pugi::xml_document doc;
        // load_buffer parses a private copy, so the shared text is unchanged for the next
        // iteration, and the copying is part of the measured time.
        pugi::xml_parse_result result = doc.load_buffer(text.data(), text.size());
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void Tinyxml2(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        tinyxml2::XMLDocument doc;
        // tinyxml2 also copies its input before parsing in place, which keeps the shared text
        // intact.
        tinyxml2::XMLError error = doc.Parse(text.data(), text.size());
        benchmark::DoNotOptimize(error);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// Steps of four from 1,024 bytes up to 4 MB, then a last one of 10,485,760 bytes.
constexpr std::size_t kSizes[] = {1 << 10,   4 << 10, 16 << 10, 64 << 10,
                                  256 << 10, 1 << 20, 4 << 20,  10 << 20};

// Registers 44 benchmarks: four readers, each with eight list sizes and three single items. The
// texts are built here, during the first reader's pass, and later passes take them from the
// caches, so building them does not fall into a measurement.
void RegisterAll() {
    struct Reader {
        const char* name;
        void (*run)(benchmark::State&, const std::string&);
    };
    const Reader readers[] = {{"velmora", Velmora},
                              {"velmora_search", VelmoraSearch},
                              {"pugixml", Pugixml},
                              {"tinyxml2", Tinyxml2}};
    for (const Reader& r : readers) {
        for (std::size_t size : kSizes) {
            const std::string& text = DrawingList(size);
            // The lambda runs after this function has returned, so it copies r, which lives in a
            // local array. It may refer to text, because that string sits in a static cache. Names
            // look like list/pugixml/1024.
            benchmark::RegisterBenchmark((std::string("list/") + r.name + "/" + std::to_string(size)).c_str(),
                                         [r, &text](benchmark::State& s) { r.run(s, text); })
                ->Unit(benchmark::kMicrosecond);
        }
        const std::pair<const char*, Item> items[] = {
            {"text", kText}, {"value", kValue}, {"comment", kComment}};
        for (const auto& item : items) {
            const std::string& text = SingleItem(item.second);
            benchmark::RegisterBenchmark((std::string("item_") + item.first + "/" + r.name).c_str(),
                                         [r, &text](benchmark::State& s) { r.run(s, text); })
                ->Unit(benchmark::kMicrosecond);
        }
    }
}

}  // namespace

// Registration has to come before the run. Initialize removes the flags it knows from argv, so
// whatever is left over is reported and ends the program with 1.
int main(int argc, char** argv) {
    RegisterAll();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
