/*
 * Measures the control's editor commands and its DXF and PDF conversion in memory. The command
 * benchmarks drive an Editor over a platform that does no input or output, and the conversion
 * benchmarks work on a generated drawing. Setup stays outside the timed loops, and results go
 * through DoNotOptimize so that the work is not optimized away.
 */
#include <benchmark/benchmark.h>

#include <string>

#include "Dxf.h"
#include "Editor.h"
#include "Pdf.h"

namespace {

// Dialogs are answered as cancelled and reads fail, while writes report success and store nothing,
// so neither a user nor the disk can affect the timings.
class NullPlatform : public cadctl::Platform {
  public:
    cadctl::DialogResult AskOpenPath(const cadctl::Settings&, std::string&, std::string&) override {
        return cadctl::DialogResult::kCancelled;
    }
    cadctl::DialogResult AskSavePath(const cadctl::Settings&, const std::string&, std::string&,
                                     std::string&) override {
        return cadctl::DialogResult::kCancelled;
    }
    cadctl::DialogResult Print(const cadctl::Drawing&, const cadctl::Settings&, std::string&) override {
        return cadctl::DialogResult::kCancelled;
    }
    bool ReadFile(const std::string&, std::string&, std::string&) override { return false; }
    bool WriteFileReplacing(const std::string&, const std::string&, std::string&) override { return true; }
    std::string FullPath(const std::string& p) override { return p; }
    void Changed() override {}
};

// Adds a text for every tenth line, starting with the first: n = 100000 gives 110000 entities, and
// n = 25 gives 28.
cadctl::Drawing Large(int n) {
    cadctl::Drawing d;
    for (int i = 0; i < n; ++i) {
        d.entities.push_back(cadctl::Entity::MakeLine({i * 1.0, 0, 0}, {i * 1.0, 100.5, 0}));
        if (i % 10 == 0)
            d.entities.push_back(cadctl::Entity::MakeText({i * 1.0, 50, 0}, 1, "标注 " + std::to_string(i)));
    }
    return d;
}

const char kWelcome[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?><cadsofttools version=\"2\"><add><cstText Text=\"您好！ "
    "欢迎使用VelmoraCAD编辑器!!!\" Point=\"0.5, 0.5\" Height=\"1\"/><cstLine point=\"0,0,0\" "
    "Point1=\"25,0,0\"/></add><FitToSize/></cadsofttools> ";
const char kList[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><cadsofttools version=\"2\"><getdrawingslist/></cadsofttools>";

void BM_WelcomeCommand(benchmark::State& state) {
    // The platform is declared before the editor that refers to it, so it is destroyed after it.
    // One editor serves all iterations, so any state a command leaves is carried into the next.
    NullPlatform p;
    cadctl::Editor editor(p);
    for (auto _ : state) benchmark::DoNotOptimize(editor.Execute(kWelcome));
}
BENCHMARK(BM_WelcomeCommand);

void BM_DrawingsList(benchmark::State& state) {
    NullPlatform p;
    cadctl::Editor editor(p);
    // Ten New commands run before timing starts, so the loop measures only the list request.
    for (int i = 0; i < 10; ++i)
        editor.Execute("<cadsofttools version=\"2\"><command text=\"New\"/></cadsofttools>");
    for (auto _ : state) benchmark::DoNotOptimize(editor.Execute(kList));
}
BENCHMARK(BM_DrawingsList);

void BM_DxfRead(benchmark::State& state) {
    const std::string text = cadctl::WriteDxf(Large(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        // A fresh drawing per pass keeps entities from piling up; its construction and destruction
        // are part of the measured time.
        cadctl::Drawing d;
        std::string error;
        benchmark::DoNotOptimize(cadctl::ReadDxf(text, d, error));
    }
    // The total is passes times text size, from which the library derives bytes per second.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_DxfRead)->Arg(100000);

void BM_DxfWrite(benchmark::State& state) {
    const cadctl::Drawing d = Large(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(cadctl::WriteDxf(d));
}
BENCHMARK(BM_DxfWrite)->Arg(100000);

void BM_PdfWrite(benchmark::State& state) {
    const cadctl::Drawing d = Large(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(cadctl::WritePdf(d));
}
BENCHMARK(BM_PdfWrite)->Arg(100000);

}  // namespace
