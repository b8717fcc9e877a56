// DXF reading throughput, side by side in one run: the control's reader, Debian's
// libdxflib (parsing only: its creation adapter does nothing with the entities) and
// python3-ezdxf, on generated R2000 files of 1 MB to 200 MB.
//
//   cadcontrol_dxf_read_bench [--sizes 1,10,50,200] [--ezdxf-max 50] [--dir DIR] [--keep 1]
//
// The files: an ezdxf-written R2000 drawing (tables, blocks, objects) whose ENTITIES
// section is filled with lines, circles, arcs, light-weight polylines, texts and
// block references as AutoCAD writes them (handles, owners, subclass markers), up to
// the size asked for. Each reader reads each file three times (from the page cache;
// the best time counts) in a fresh child process, which also gives its peak memory.
#include <dxflib/dl_creationadapter.h>
#include <dxflib/dl_dxf.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "Dxf.h"

namespace {

// The whole file in one string of its size, as the control's platform reads it.
std::string ReadFile(const std::string& path) {
    // Opening at the end makes tellg give the file size, so the string is allocated once; the read
    // then needs the seek back to the start.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    std::string bytes(static_cast<size_t>(in.tellg()), '\0');
    in.seekg(0);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

// Also defines the block MARK, which the INSERT records written by Generate refer to by name.
// Without a template there is nothing to measure, so a failed command ends the program.
std::string Template(const std::string& dir) {
    const std::string path = dir + "/template.dxf";
    const std::string cmd =
        "/usr/bin/python3 -c \"import ezdxf, sys; d = ezdxf.new('R2000', setup=True); "
        "b = d.blocks.new('MARK'); b.add_circle((0, 0), 1); b.add_line((-1, 0), (1, 0)); "
        "d.saveas(sys.argv[1])\" " +
        path;
    if (std::system(cmd.c_str()) != 0) {
        std::cerr << "cannot write the template with ezdxf\n";
        std::exit(1);
    }
    return ReadFile(path);
}

// The template with its ENTITIES section filled up to `bytes`.
std::string Generate(const std::string& templ, size_t bytes) {
    const size_t at = templ.find("ENTITIES\n");
    // The search starts at the ENTITIES heading, so it finds the end of that section. New records
    // go in before this mark, and the template's remainder is put back after them.
    const size_t end = templ.find("  0\nENDSEC\n", at);
    std::string out = templ.substr(0, end);
    out.reserve(bytes + templ.size());
    // Each record takes the next number, so no two generated entities share a handle.
    unsigned handle = 0x100000;
    char buf[512];
    const char* owner = "1F";  // *Model_Space of ezdxf's R2000 template
    // The size is tested before each record, so the file passes the target by part of the last
    // record and by the template's tail. Positions run 1000 to a row: record 2503 lies at x =
    // 754.5, y = 3 and is a circle, as 2503 % 6 is 1.
    for (size_t i = 0; out.size() < bytes; ++i) {
        const double x = (i % 1000) * 1.5, y = (i / 1000) * 1.5;
        int n = 0;
        switch (i % 6) {
            case 0:
                n = std::snprintf(buf, sizeof buf,
                                  "  0\nLINE\n  5\n%X\n330\n%s\n100\nAcDbEntity\n  8\nWALLS\n100\nAcDbLine\n"
                                  " 10\n%.4f\n 20\n%.4f\n 30\n0.0\n 11\n%.4f\n 21\n%.4f\n 31\n0.0\n",
                                  handle++, owner, x, y, x + 1.25, y + 0.75);
                break;
            case 1:
                n = std::snprintf(
                    buf, sizeof buf,
                    "  0\nCIRCLE\n  5\n%X\n330\n%s\n100\nAcDbEntity\n  8\n0\n 62\n3\n100\nAcDbCircle\n"
                    " 10\n%.4f\n 20\n%.4f\n 30\n0.0\n 40\n0.6\n",
                    handle++, owner, x, y);
                break;
            case 2:
                n = std::snprintf(
                    buf, sizeof buf,
                    "  0\nARC\n  5\n%X\n330\n%s\n100\nAcDbEntity\n  8\n0\n100\nAcDbCircle\n"
                    " 10\n%.4f\n 20\n%.4f\n 30\n0.0\n 40\n0.5\n100\nAcDbArc\n 50\n15.0\n 51\n200.0\n",
                    handle++, owner, x, y);
                break;
            // Group 90 must match the number of vertex pairs, here 4, and flag 1 in group 70
            // closes the outline. The bulge in group 42 belongs to the vertex before it, so the
            // edge from (x+1, y) to (x+1, y+1) is an arc.
            case 3:
                n = std::snprintf(
                    buf, sizeof buf,
                    "  0\nLWPOLYLINE\n  5\n%X\n330\n%s\n100\nAcDbEntity\n  8\n0\n100\nAcDbPolyline\n"
                    " 90\n4\n 70\n1\n 43\n0.0\n 10\n%.4f\n 20\n%.4f\n 10\n%.4f\n 20\n%.4f\n 42\n0.4\n"
                    " 10\n%.4f\n 20\n%.4f\n 10\n%.4f\n 20\n%.4f\n",
                    handle++, owner, x, y, x + 1, y, x + 1, y + 1, x, y + 1);
                break;
            case 4:
                n = std::snprintf(buf, sizeof buf,
                                  "  0\nTEXT\n  5\n%X\n330\n%s\n100\nAcDbEntity\n  8\nTEXT\n100\nAcDbText\n"
                                  " 10\n%.4f\n 20\n%.4f\n 30\n0.0\n 40\n0.35\n  1\nRoom %zu\n100\nAcDbText\n",
                                  handle++, owner, x, y, i);
                break;
            default:
                n = std::snprintf(
                    buf, sizeof buf,
                    "  0\nINSERT\n  5\n%X\n330\n%s\n100\nAcDbEntity\n  8\n0\n100\nAcDbBlockReference\n"
                    "  2\nMARK\n 10\n%.4f\n 20\n%.4f\n 30\n0.0\n 41\n0.2\n 42\n0.2\n 50\n45.0\n",
                    handle++, owner, x, y);
                break;
        }
        // snprintf returns the full length of the text even when it is cut short, so a record must
        // stay below 512 characters for this length to be valid.
        out.append(buf, static_cast<size_t>(n));
    }
    out += templ.substr(end);
    // The handles given out stay below the seed.
    const size_t seed = out.find("$HANDSEED\n  5\n");
    if (seed != std::string::npos) {
        // The searched text is 14 characters long, so v is the start of the value and e its line
        // end. The new value is the next unused handle: after three records it is 100003.
        const size_t v = seed + 14, e = out.find('\n', v);
        std::snprintf(buf, sizeof buf, "%X", handle);
        out.replace(v, e - v, buf);
    }
    return out;
}

// A default Run stands for a failed one, since ok is set only after a complete result and a clean
// exit.
struct Run {
    double seconds = 0;
    long peakKb = 0;
    long entities = 0;
    bool ok = false;
};

// Set first thing in main. execl does not search PATH, so the program must be started by a path
// that leads to it.
std::string g_self;

// Runs this program again as `--child READER PATH` (a fresh process, so that its peak
// memory is the reader's alone) and reads the time and entity count it prints.
Run InChild(const char* reader, const std::string& path) {
    int pipefd[2];
    if (pipe(pipefd) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        close(pipefd[0]);
        dup2(pipefd[1], 1);
        execl(g_self.c_str(), g_self.c_str(), "--child", reader, path.c_str(), static_cast<char*>(nullptr));
        // Reached only if execl fails. _exit leaves the stdio buffers copied from the parent
        // unflushed, so pending table text is not printed twice.
        _exit(127);
    }
    // The parent must close its write end, or the read loop would never see the end of the pipe.
    close(pipefd[1]);
    char buf[128] = {};
    size_t got = 0;
    ssize_t n;
    // Reads until the child closes its output, keeping the last byte zero so that sscanf gets a
    // terminated string.
    while (got < sizeof buf - 1 && (n = read(pipefd[0], buf + got, sizeof buf - 1 - got)) > 0)
        got += static_cast<size_t>(n);
    close(pipefd[0]);
    int status = 0;
    struct rusage ru = {};
    // Waiting after the pipe is drained keeps the child from blocking on a full pipe. wait4 gives
    // the usage of this child and of descendants it has waited for, so the Python process started
    // for ezdxf counts too.
    wait4(pid, &status, 0, &ru);
    Run r;
    if (std::sscanf(buf, "%lf %ld", &r.seconds, &r.entities) == 2)
        r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    r.peakKb = ru.ru_maxrss;
    return r;
}

// Takes time and entity count from the fastest successful run but the highest peak of all runs.
// Runs of 1.2 s with 300 KB and 1.0 s with 280 KB give 1.0 s with 300 KB. If none succeeded, the
// result keeps ok false.
Run Best(const std::vector<Run>& runs) {
    Run best;
    for (const Run& r : runs)
        if (r.ok && (!best.ok || r.seconds < best.seconds)) best = r;
    if (best.ok)
        for (const Run& r : runs) best.peakKb = std::max(best.peakKb, r.peakKb);
    return best;
}

// Overrides one callback for each of the six kinds that Generate writes. A polyline counts once,
// as its vertices arrive through a separate callback that is left empty.
class Counter : public DL_CreationAdapter {
  public:
    long n = 0;
    void addLine(const DL_LineData&) override { ++n; }
    void addCircle(const DL_CircleData&) override { ++n; }
    void addArc(const DL_ArcData&) override { ++n; }
    void addPolyline(const DL_PolylineData&) override { ++n; }
    void addText(const DL_TextData&) override { ++n; }
    void addInsert(const DL_InsertData&) override { ++n; }
};

}  // namespace

// Returns the entity count, or -1 on failure, which the child turns into exit code 1. A name other
// than the first two selects ezdxf.
long ReadWith(const std::string& reader, const std::string& path) {
    if (reader == "control") {
        std::string bytes = ReadFile(path);
        cadctl::Drawing d;
        cadctl::DxfError error;
        // Moving the bytes hands the buffer to the reader, so no second copy of the file adds to
        // the peak memory.
        if (!cadctl::ReadDxfTakingBytes(std::move(bytes), d, error)) return -1;
        return static_cast<long>(d.entities.size());
    }
    if (reader == "libdxflib") {
        DL_Dxf dxf;
        Counter c;
        if (!dxf.in(path, &c)) return -1;
        return c.n;
    }
    // The child's standard output is the pipe that InChild parses, so Python's output must stay
    // off it. The count is not passed back: success returns 0, and the table shows 0 entities for
    // ezdxf.
    const std::string cmd =
        "/usr/bin/python3 -c \"import ezdxf, sys; d = ezdxf.readfile(sys.argv[1]); "
        "print(len(d.modelspace()), file=sys.stderr)\" '" +
        path + "' 2>/dev/null";
    return std::system(cmd.c_str()) == 0 ? 0 : -1;
}

// Has two roles: with --child it times one read and prints the result for InChild; otherwise it
// generates the files, starts those children and prints a Markdown table.
int main(int argc, char** argv) {
    g_self = argv[0];
    if (argc == 4 && std::string(argv[1]) == "--child") {
        // The clock covers loading the file as well as parsing it. For ezdxf it also covers
        // starting Python and importing the module.
        const auto t0 = std::chrono::steady_clock::now();
        const long n = ReadWith(argv[2], argv[3]);
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        std::printf("%.6f %ld\n", s, n);
        return n < 0 ? 1 : 0;
    }
    std::vector<size_t> sizes = {1, 10, 50, 200};
    size_t ezdxfMax = 50;
    std::string dir = "/tmp/cadcontrol-dxf-bench";
    bool keep = false;  // leave the files (e.g. for the 32-bit memory figure under Wine)
    // Options come in pairs of name and value. An unknown name is skipped with its value, and a
    // last name without a value is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--sizes") {
            sizes.clear();
            std::stringstream ss(argv[i + 1]);
            std::string part;
            while (std::getline(ss, part, ',')) sizes.push_back(std::stoul(part));
        } else if (a == "--ezdxf-max") {
            ezdxfMax = std::stoul(argv[i + 1]);
        } else if (a == "--keep") {
            keep = std::string(argv[i + 1]) == "1";
        } else if (a == "--dir") {
            dir = argv[i + 1];
        }
    }
    std::system(("mkdir -p '" + dir + "'").c_str());
    const std::string templ = Template(dir);

    std::printf(
        "| file | size MB | reader | entities | best s | MB/s | peak RSS MB "
        "|\n|---|---:|---|---:|---:|---:|---:|\n");
    for (size_t mb : sizes) {
        const std::string path = dir + "/bench-" + std::to_string(mb) + "MB.dxf";
        {
            // The inner scope closes the stream, so the whole file is written before its size is
            // taken and the readers open it.
            std::ofstream out(path, std::ios::binary);
            out << Generate(templ, mb << 20);
        }
        // Speeds use the measured size, because the generated file is somewhat larger than the
        // size asked for.
        std::ifstream probe(path, std::ios::binary | std::ios::ate);
        const double size = static_cast<double>(probe.tellg()) / (1 << 20);
        auto print = [&](const char* reader, const Run& r) {
            if (!r.ok) {
                std::printf("| %s | %.1f | %s | - | failed | - | - |\n", path.c_str(), size, reader);
                return;
            }
            std::printf("| %zu MB | %.1f | %s | %ld | %.3f | %.1f | %.0f |\n", mb, size, reader, r.entities,
                        r.seconds, size / r.seconds, r.peakKb / 1024.0);
            std::fflush(stdout);
        };
        std::vector<Run> ours, dxflib, ez;
        // The two readers alternate, so a slow spell of the machine is less likely to hit only one
        // of them.
        for (int k = 0; k < 3; ++k) {
            ours.push_back(InChild("control", path));
            dxflib.push_back(InChild("libdxflib", path));
        }
        print("control", Best(ours));
        print("libdxflib", Best(dxflib));
        // ezdxf gets a single run per size, and none above the limit.
        if (mb <= ezdxfMax) {
            ez.push_back(InChild("ezdxf", path));
            print("ezdxf", Best(ez));
        }
        const Run o = Best(ours), l = Best(dxflib);
        // A ratio above 1 means the control was faster: 2.0 s against 0.5 s prints 4.0x.
        if (o.ok && l.ok)
            std::printf("|  |  | control / libdxflib | | | **%.1fx** | |\n", l.seconds / o.seconds);
        if (!keep) std::remove(path.c_str());
    }
    return 0;
}
