/*
 * Checks an editor that is driven by XML command texts: a test sends a text through the fixture's
 * Run, then looks at the outcome's status, message and answer, at the editor's drawings and at
 * files on disk. Dialogs are scripted on a NativePlatform: a test queues the result before it
 * sends the command that asks for it, then reads back what the platform recorded. Each test gets
 * its own editor, platform and temporary folder, so state builds up within one test and its steps
 * depend on their order.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "Dxf.h"
#include "Editor.h"
#include "NativePlatform.h"
#include "Xml.h"

using cadctl::DialogResult;
using cadctl::Editor;
using cadctl::Status;

namespace {

// The editor's command texts, exactly as it sends them.
const char kNew[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?><cadsofttools version=\"2\"><command "
    "text=\"New\"/></cadsofttools>";
const char kOpen[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?><cadsofttools version=\"2\"><command "
    "text=\"Open\"/></cadsofttools>";
// The value is pasted between the quotes as it is, so a path holding & or a quote must be
// XML-escaped by the caller first.
const char kLoadFormat[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><cadsofttools version=\"2\"><load "
    "file=\"%s\"/></cadsofttools>";
const char kSave[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?><cadsofttools version=\"2\"><command "
    "text=\"Save\"/></cadsofttools>";
const char kSaveAs[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?><cadsofttools version=\"2\"><command "
    "text=\"SaveAs\"/></cadsofttools>";
// XML allows blanks around the = of an attribute, and this text has them, so the export tests also
// cover that spelling.
const char kExportFormat[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?><cadsofttools version=\"2\"><save><ExportParams FileName = "
    "\"%s\" Format = \".pdf\"></ExportParams></save></cadsofttools>";
const char kPrint[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?><cadsofttools version=\"2\"><command "
    "text=\"Print\"/></cadsofttools>";
const char kUndo[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?><cadsofttools version=\"2\"><command "
    "text=\"Undo\"/></cadsofttools>";
const char kRedo[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?><cadsofttools version=\"2\"><command "
    "text=\"Redo\"/></cadsofttools>";
const char kList[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><cadsofttools version=\"2\"><getdrawingslist/></cadsofttools>";
// Five commands in one document. The literals are joined by the compiler, so the blank that ends a
// piece is part of the command: without it the first one would read SetLanguageChinese.
const char kFirstRun[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><cadsofttools version=\"2\"><command text=\"SetLanguage "
    "Chinese\" /><command text=\"hiding measurements off\" /><command text=\"hiding texts off\" /><command "
    "text=\"lineweight off\" /><command text=\"Ribbon on\" /></cadsofttools>";
const char kBlack[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?><cadsofttools version=\"2\"><command text=\"BlackBackground "
    "on\"/></cadsofttools>";
const char kBlackFit[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?><cadsofttools version=\"2\"><command text=\"BlackBackground "
    "on\"/><command text=\"FittoWindow\" /></cadsofttools>";
// One add element carries both entities, so they form a single undo step. The blank after the
// comma in Point, the mixed case of point and Point1 and the blank after the closing root tag are
// all accepted input. The tests compare the Chinese text byte for byte, so this source must stay
// UTF-8.
const char kWelcome[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?><cadsofttools version=\"2\"><add><cstText Text=\"您好！ "
    "欢迎使用VelmoraCAD编辑器!!!\" Point=\"0.5, 0.5\" Height=\"1\"/><cstLine point=\"0,0,0\" "
    "Point1=\"25,0,0\"/></add><FitToSize/></cadsofttools> ";
const char kGetSettings[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><cadsofttools version=\"2\"><getsettings/></cadsofttools>";

// Replaces the first %s only and escapes nothing. The format must contain one: otherwise find
// gives npos and replace throws std::out_of_range.
std::string Format(const char* format, const std::string& value) {
    std::string s = format;
    return s.replace(s.find("%s"), 2, value);
}

// The opening that the editor's answers are compared with, to the byte, including the upper-case
// UTF-8. The drawing-choice test also starts its own requests with it.
std::string Head() { return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><cadsofttools version=\"2\">"; }

// True for a folder as well as a file; a path that stat cannot reach counts as absent.
bool Exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Members are constructed in the order they are declared, so platform has to stay above editor,
// which is constructed with it.
class EditorTest : public ::testing::Test {
  protected:
    void SetUp() override { dir = MakeTempDir(); }
    // One test takes the write permission off a subfolder, and a non-root user could not delete
    // that folder's contents until it is given back. The semicolon lets rm run even when chmod
    // fails.
    void TearDown() override { RunCommand("chmod -R u+w " + dir + "; rm -rf " + dir); }

    cadctl::Outcome Run(const std::string& text) { return editor.Execute(text); }
    std::string Settings() { return Run(kGetSettings).answer; }

    NativePlatform platform;
    Editor editor{platform};
    std::string dir;
};

}  // namespace

TEST_F(EditorTest, FirstRunSequenceChangesTheDrawingAndTheSettings) {
    // The document also asks for FittoWindow while no drawing is open; that is still kOk.
    EXPECT_EQ(Run(kBlackFit).status, Status::kOk);
    EXPECT_TRUE(editor.GetSettings().blackBackground);
    EXPECT_EQ(editor.DrawingCount(), 0u);  // settings need no drawing

    auto out = Run(kWelcome);
    ASSERT_EQ(out.status, Status::kOk) << out.message;
    // The checks that follow dereference Current(), so a null has to end the test here; hence
    // ASSERT rather than EXPECT.
    ASSERT_NE(editor.Current(), nullptr);  // an empty drawing was made for the edit
    const auto& ents = editor.Current()->entities;
    ASSERT_EQ(ents.size(), 2u);
    ASSERT_NE(ents[0].As<cadctl::TextGeom>(), nullptr);
    EXPECT_EQ(ents[0].As<cadctl::TextGeom>()->text, "您好！ 欢迎使用VelmoraCAD编辑器!!!");
    EXPECT_DOUBLE_EQ(ents[0].As<cadctl::TextGeom>()->insert.x, 0.5);
    EXPECT_DOUBLE_EQ(ents[0].As<cadctl::TextGeom>()->insert.y, 0.5);
    EXPECT_DOUBLE_EQ(ents[0].As<cadctl::TextGeom>()->height, 1);
    ASSERT_NE(ents[1].As<cadctl::LineGeom>(), nullptr);
    EXPECT_DOUBLE_EQ(ents[1].As<cadctl::LineGeom>()->end.x, 25);
    // A drawing made for an edit is named from the same series as one made by New.
    EXPECT_EQ(editor.Current()->name, "Drawing1");

    EXPECT_EQ(Run(kFirstRun).status, Status::kOk);
    // BlackBackground is still on from the first command although kFirstRun does not mention it:
    // settings accumulate. One drawing and two entities show that kFirstRun left the drawing
    // alone.
    EXPECT_EQ(Settings(),
              Head() +
                  "<settings BlackBackground=\"on\" Language=\"Chinese\" HidingMeasurements=\"off\" "
                  "HidingTexts=\"off\" Lineweight=\"off\" Ribbon=\"on\" Drawings=\"1\" Entities=\"2\"/>"
                  "</cadsofttools>");
    EXPECT_EQ(Run(kBlack).status, Status::kOk);
    // Only a lower bound, so the exact number of notifications may change without breaking the
    // test.
    EXPECT_GT(platform.changes, 5);
}

TEST_F(EditorTest, DrawingsListNamesEveryDrawingAndMarksTheCurrentOne) {
    // With nothing open the list is an empty pair of tags, not a self-closing one; the comparison
    // is on the exact text.
    EXPECT_EQ(Run(kList).answer, Head() + "<drawings></drawings></cadsofttools>");
    Run(kNew);
    Run(kNew);
    EXPECT_EQ(Run(kList).answer, Head() +
                                     "<drawings><Drawing file=\"\" current=\"false\" name=\"Drawing1\"/>"
                                     "<Drawing file=\"\" current=\"true\" name=\"Drawing2\"/></drawings>"
                                     "</cadsofttools>");
    // A saved drawing is listed with its full path, XML-escaped.
    const std::string path = dir + "/a&b <\"x\">.dxf";
    // The drawing has no file yet, so Save asks for one, and the answer must be queued beforehand.
    // The name holds &, <, > and quotes, which are legal on disk but have to be escaped in the
    // list.
    platform.dialogs.push_back({DialogResult::kOk, path});
    ASSERT_EQ(Run(kSave).status, Status::kOk);
    EXPECT_EQ(platform.lastSuggestion, "Drawing2.dxf");
    EXPECT_EQ(Run(kList).answer,
              Head() + "<drawings><Drawing file=\"\" current=\"false\" name=\"Drawing1\"/>" +
                  "<Drawing file=\"" + cadctl::XmlEscape(path) + "\" current=\"true\" name=\"" +
                  cadctl::XmlEscape("a&b <\"x\">.dxf") + "\"/></drawings></cadsofttools>");
    EXPECT_TRUE(Exists(path));
}

TEST_F(EditorTest, DrawingsWithUnsavedChangesAreMarkedModified) {
    // Sends the list command anew on each call, so every comparison sees the state of that moment.
    auto list = [&] { return Run(kList).answer; };
    const std::string clean =
        Head() +
        "<drawings><Drawing file=\"\" current=\"true\" name=\"Drawing1\"/></drawings></cadsofttools>";
    // The modified attribute is present only for a changed drawing; a clean one omits it instead
    // of saying false.
    const std::string dirty =
        Head() +
        "<drawings><Drawing file=\"\" current=\"true\" modified=\"true\" name=\"Drawing1\"/></drawings>"
        "</cadsofttools>";
    Run(kNew);
    EXPECT_EQ(list(), clean);
    EXPECT_FALSE(editor.CurrentModified());
    // Both entities of kWelcome arrive as one edit, which is why a single undo is enough to make
    // the drawing clean again.
    Run(kWelcome);
    EXPECT_EQ(list(), dirty);
    Run(kUndo);  // back to what it was
    EXPECT_EQ(list(), clean);
    Run(kRedo);
    EXPECT_EQ(list(), dirty);

    const std::string path = dir + "/m.dxf";
    platform.dialogs.push_back({DialogResult::kOk, path});
    ASSERT_EQ(Run(kSave).status, Status::kOk);
    const std::string saved = Head() + "<drawings><Drawing file=\"" + cadctl::XmlEscape(path) +
                              "\" current=\"true\" name=\"m.dxf\"/></drawings></cadsofttools>";
    const std::string savedDirty =
        Head() + "<drawings><Drawing file=\"" + cadctl::XmlEscape(path) +
        "\" current=\"true\" modified=\"true\" name=\"m.dxf\"/></drawings></cadsofttools>";
    EXPECT_EQ(list(), saved);
    // Saving keeps the undo history. Going back past the saved point makes the drawing differ from
    // its file, so undo can mark a drawing modified as well as clean.
    Run(kUndo);
    EXPECT_EQ(list(), savedDirty);
    Run(kRedo);  // the saved state again
    EXPECT_EQ(list(), saved);
    // Undo, then another edit: as many edits as when saved, but not the saved ones.
    Run(kUndo);
    // This adds the same two entities the file already holds, yet the drawing counts as modified:
    // the mark follows which edits were made, not a comparison of contents.
    Run(kWelcome);
    EXPECT_EQ(list(), savedDirty);
    EXPECT_TRUE(editor.CurrentModified());
    // Loading the file again keeps the open drawing and its edits; a fresh load is clean.
    ASSERT_EQ(Run(Format(kLoadFormat, path)).status, Status::kOk);
    EXPECT_EQ(list(), savedDirty);
    // A second editor has its own list of drawings, so the load really reads the file, which still
    // holds the saved state, instead of finding the drawing already open.
    cadctl::Editor other(platform);
    ASSERT_EQ(other.Execute(Format(kLoadFormat, path)).status, Status::kOk);
    EXPECT_EQ(other.Execute(kList).answer, saved);
}

TEST_F(EditorTest, SaveLoadOpenAndSaveAsRoundTrip) {
    Run(kWelcome);
    const std::string path = dir + "/one.dxf";
    platform.dialogs.push_back({DialogResult::kOk, path});
    ASSERT_EQ(Run(kSave).status, Status::kOk);
    // The one queued answer is used up, so the next save has no dialog result to draw on and must
    // use the drawing's own path.
    EXPECT_TRUE(platform.dialogs.empty());
    // A second save goes to the drawing's file without asking.
    Run("<cadsofttools version=\"2\"><add><cstLine point=\"1,1\" Point1=\"2,2\"/></add></cadsofttools>");
    ASSERT_EQ(Run(kSave).status, Status::kOk);

    auto out = Run(Format(kLoadFormat, path));
    ASSERT_EQ(out.status, Status::kOk) << out.message;
    EXPECT_EQ(editor.DrawingCount(), 1u);  // already open: it stays the one drawing
    Run(kNew);
    platform.dialogs.push_back({DialogResult::kOk, path});
    // Both editors share the platform, so the result queued just above answers this editor's Open.
    Editor other(platform);
    ASSERT_EQ(other.Execute(kOpen).status, Status::kOk);
    // Two entities from kWelcome and the line added before the second save, which shows that the
    // second save reached the file.
    ASSERT_EQ(other.Current()->entities.size(), 3u);
    EXPECT_EQ(other.Current()->entities[0].As<cadctl::TextGeom>()->text,
              "您好！ 欢迎使用VelmoraCAD编辑器!!!");
    EXPECT_EQ(other.Current()->path, path);
    EXPECT_EQ(other.Current()->name, "one.dxf");

    const std::string copy = dir + "/two.dxf";
    platform.dialogs.push_back({DialogResult::kOk, copy});
    ASSERT_EQ(other.Execute(kSaveAs).status, Status::kOk);
    EXPECT_EQ(platform.lastSuggestion, path);  // in the drawing's folder, with its name
    EXPECT_EQ(other.Current()->path, copy);
    // Byte for byte: a drawing that is read and written again without edits gives the same file.
    EXPECT_EQ(ReadAll(copy), ReadAll(path));
}

TEST_F(EditorTest, CancelledDialogsChangeNothing) {
    Run(kWelcome);
    platform.dialogs.push_back({DialogResult::kCancelled, ""});
    auto out = Run(kSave);
    // A cancelled dialog is reported as kNoop, apart from kFailed, so a caller can tell a user's
    // choice from an error.
    EXPECT_EQ(out.status, Status::kNoop);
    EXPECT_TRUE(editor.Current()->path.empty());
    platform.dialogs.push_back({DialogResult::kCancelled, ""});
    EXPECT_EQ(Run(kOpen).status, Status::kNoop);
    EXPECT_EQ(editor.DrawingCount(), 1u);
    // Unlike the dialog queue, printResult is a plain field that keeps its value, so it is set
    // again before each outcome is tried.
    platform.printResult = DialogResult::kCancelled;
    EXPECT_EQ(Run(kPrint).status, Status::kNoop);
    platform.printResult = DialogResult::kFailed;
    out = Run(kPrint);
    EXPECT_EQ(out.status, Status::kFailed);
    EXPECT_NE(out.message.find("no printer"), std::string::npos);
    platform.printResult = DialogResult::kOk;
    EXPECT_EQ(Run(kPrint).status, Status::kOk);
    // Three prints were requested, one cancelled, one failed and one done; only the last is
    // counted.
    EXPECT_EQ(platform.printed, 1);
}

TEST_F(EditorTest, UndoAndRedoOfAdds) {
    // No drawing is open yet: undo does nothing and is not an error.
    EXPECT_EQ(Run(kUndo).status, Status::kNoop);
    Run(kWelcome);
    Run("<cadsofttools version=\"2\"><add><cstLine point=\"1,1\" Point1=\"2,2\"/></add></cadsofttools>");
    ASSERT_EQ(editor.Current()->entities.size(), 3u);
    EXPECT_EQ(Run(kUndo).status, Status::kOk);
    // Undo goes by command, not by entity: the counts run 3, 2, 0, as the last add held one line
    // and the first held two entities.
    EXPECT_EQ(editor.Current()->entities.size(), 2u);
    EXPECT_EQ(Run(kUndo).status, Status::kOk);
    // The undone edit had created the drawing itself, yet the drawing stays open, only empty;
    // Current() is still valid here.
    EXPECT_EQ(editor.Current()->entities.size(), 0u);
    EXPECT_EQ(Run(kUndo).status, Status::kNoop);
    EXPECT_EQ(Run(kRedo).status, Status::kOk);
    EXPECT_EQ(editor.Current()->entities.size(), 2u);
    EXPECT_EQ(editor.Current()->entities[0].As<cadctl::TextGeom>()->text,
              "您好！ 欢迎使用VelmoraCAD编辑器!!!");
    // A new edit drops what could be redone.
    Run("<cadsofttools version=\"2\"><add><cstLine point=\"5,5\" Point1=\"6,6\"/></add></cadsofttools>");
    EXPECT_EQ(Run(kRedo).status, Status::kNoop);
    // The two redone entities plus the new line; the line undone earlier does not come back.
    EXPECT_EQ(editor.Current()->entities.size(), 3u);
}

TEST_F(EditorTest, ExportWritesAPdfAndDecodesTheFileName) {
    Run(kWelcome);
    const std::string path = dir + "/a&b.pdf";
    // The request carries the name escaped as &amp;, while the file on disk must have the plain &.
    auto out = Run(Format(kExportFormat, dir + "/a&amp;b.pdf"));
    ASSERT_EQ(out.status, Status::kOk) << out.message;
    ASSERT_TRUE(Exists(path));
    int status = 0;
    // Reading the text back with pdftotext shows that the characters can be extracted, not merely
    // drawn. The single quotes keep the shell from acting on the & in the path.
    std::string text = RunCommand("pdftotext -enc UTF-8 '" + path + "' -", &status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(text.find("您好！ 欢迎使用VelmoraCAD编辑器!!!"), std::string::npos) << text;
    // As the editor formats it, unescaped: a bare & is malformed XML and refused.
    EXPECT_EQ(Run(Format(kExportFormat, dir + "/c&d.pdf")).status, Status::kMalformed);
    EXPECT_FALSE(Exists(dir + "/c&d.pdf"));
    // An empty name (cancelled save dialog in the editor) is refused, nothing written.
    out = Run(Format(kExportFormat, ""));
    EXPECT_EQ(out.status, Status::kInvalid);
    EXPECT_NE(out.message.find("no file name"), std::string::npos);
}

TEST_F(EditorTest, BadFilesAndUnwritablePathsLoseNothing) {
    Run(kWelcome);
    const std::string good = dir + "/good.dxf";
    platform.dialogs.push_back({DialogResult::kOk, good});
    ASSERT_EQ(Run(kSave).status, Status::kOk);
    const std::string saved = ReadAll(good);

    const std::string corrupt = dir + "/corrupt.dxf";
    // Half of a valid file exists and can be read but is cut off, hence kBadFile; a path with no
    // file gives kIoError instead.
    WriteAll(corrupt, saved.substr(0, saved.size() / 2));
    auto out = Run(Format(kLoadFormat, corrupt));
    EXPECT_EQ(out.status, Status::kBadFile);
    EXPECT_NE(out.message.find("corrupt.dxf"), std::string::npos) << out.message;
    EXPECT_EQ(Run(Format(kLoadFormat, dir + "/missing.dxf")).status, Status::kIoError);
    EXPECT_EQ(editor.DrawingCount(), 1u);
    EXPECT_EQ(editor.Current()->path, good);
    EXPECT_EQ(editor.Current()->entities.size(), 2u);

    // A read-only folder: save and export fail, the old file stays, no temporary is left.
    const std::string ro = dir + "/ro";
    RunCommand("mkdir " + ro);
    WriteAll(ro + "/keep.pdf", "old");
    RunCommand("chmod a-w " + ro);
    // Root may write in spite of the permission bits, so the refusal can only be seen as another
    // user.
    if (getuid() != 0) {
        out = Run(Format(kExportFormat, ro + "/keep.pdf"));
        EXPECT_EQ(out.status, Status::kIoError);
        EXPECT_EQ(ReadAll(ro + "/keep.pdf"), "old");
        // The exact listing would show any temporary file that a failed export left beside the old
        // one.
        EXPECT_EQ(RunCommand("ls " + ro), "keep.pdf\n");
    }
    // A target that cannot be replaced (a folder of that name): refused, nothing left behind.
    RunCommand("mkdir " + dir + "/taken.pdf");
    out = Run(Format(kExportFormat, dir + "/taken.pdf"));
    EXPECT_EQ(out.status, Status::kIoError);
    // This lists the whole test folder, so a file that an earlier step adds to dir has to be added
    // here too.
    EXPECT_EQ(RunCommand("ls " + dir), "corrupt.dxf\ngood.dxf\nro\ntaken.pdf\n");
    out = Run(Format(kExportFormat, dir + "/no/such/folder/x.pdf"));
    EXPECT_EQ(out.status, Status::kIoError);
    EXPECT_NE(out.message.find("x.pdf"), std::string::npos);
    // SaveAs takes its target from the dialog, so the failure comes after the user has chosen a
    // path.
    platform.dialogs.push_back({DialogResult::kOk, dir + "/no/such/folder/x.dxf"});
    EXPECT_EQ(Run(kSaveAs).status, Status::kIoError);
    EXPECT_EQ(editor.Current()->path, good);  // the drawing keeps its file
    EXPECT_EQ(ReadAll(good), saved);
}

TEST_F(EditorTest, RefusalsSayWhatAndWhy) {
    // mention is a piece the message must contain, not the whole message, so the wording may
    // change as long as it still names the cause.
    struct Case {
        std::string text;
        Status status;
        const char* mention;
    } cases[] = {
        {"", Status::kMalformed, "empty"},
        {"<cadsofttools version=\"2\"><command text=\"New\"/>", Status::kMalformed, "missing end tag"},
        {"not xml", Status::kMalformed, "malformed"},
        {"<other/>", Status::kMalformed, "<other>"},
        {"<cadsofttools version=\"3\"/>", Status::kMalformed, "version"},
        {"<cadsofttools version=\"2\"><command text=\"Explode\"/></cadsofttools>", Status::kUnknown,
         "Explode"},
        {"<cadsofttools version=\"2\"><zoom/></cadsofttools>", Status::kUnknown, "zoom"},
        {"<cadsofttools version=\"2\"><command/></cadsofttools>", Status::kInvalid, "text"},
        {"<cadsofttools version=\"2\"><command text=\"BlackBackground maybe\"/></cadsofttools>",
         Status::kInvalid, "on"},
        {"<cadsofttools version=\"2\"><load/></cadsofttools>", Status::kInvalid, "file"},
        {"<cadsofttools version=\"2\"><add><cstLine point=\"1\" Point1=\"2,2\"/></add></cadsofttools>",
         Status::kInvalid, "cstLine"},
        {"<cadsofttools version=\"2\"><add><cstText Text=\"x\" Height=\"-1\"/></add></cadsofttools>",
         Status::kInvalid, "height"},
        {"<cadsofttools version=\"2\"><add><cstCircle/></add></cadsofttools>", Status::kUnknown, "cstCircle"},
        {"<cadsofttools version=\"2\"><save><ExportParams FileName=\"x.doc\" "
         "Format=\".doc\"/></save></cadsofttools>",
         Status::kInvalid, ".doc"},
    };
    // All cases run in one editor. None may leave a drawing behind, not even a refused add, or the
    // final count of 0 would fail.
    for (const Case& c : cases) {
        auto out = Run(c.text);
        EXPECT_EQ(out.status, c.status) << c.text << " -> " << out.message;
        EXPECT_NE(out.message.find(c.mention), std::string::npos) << c.text << " -> " << out.message;
    }
    // Nothing of a refused document is carried out, even its valid commands before the bad one.
    auto out =
        Run("<cadsofttools version=\"2\"><command text=\"New\"/><command text=\"Bogus\"/></cadsofttools>");
    EXPECT_EQ(out.status, Status::kUnknown);
    EXPECT_EQ(editor.DrawingCount(), 0u);
}

TEST_F(EditorTest, SavingOverItsFileKeepsWhatTheFileHeldAndAddsTheEdits) {
    const std::string path = dir + "/with-insert.dxf";
    // A minimal file with three entities. The INSERT names a block DOOR that the file does not
    // define, which must not stop it from loading or being kept.
    const std::string original =
        "0\nSECTION\n2\nENTITIES\n0\nINSERT\n2\nDOOR\n10\n0\n20\n0\n0\nCIRCLE\n10\n1\n20\n1\n40\n2\n"
        "0\nLINE\n10\n0\n20\n0\n11\n1\n21\n1\n0\nENDSEC\n0\nEOF\n";
    WriteAll(path, original);
    ASSERT_EQ(Run(Format(kLoadFormat, path)).status, Status::kOk);
    Run(kWelcome);
    // No dialog result is queued: a loaded drawing already has its path and is saved there.
    auto out = Run(kSave);
    ASSERT_EQ(out.status, Status::kOk) << out.message;
    // The comparison below leaves off 16 bytes: the closing 0, ENDSEC, 0 and EOF lines take 15,
    // and the line break before them one more. Added entities go in ahead of that ending, so it
    // cannot match in place.
    const std::string saved = ReadAll(path);
    // What the file held stands as it was, the two added entities follow.
    EXPECT_EQ(saved.substr(0, original.size() - 16), original.substr(0, original.size() - 16));
    cadctl::Drawing back;
    std::string error;
    ASSERT_TRUE(cadctl::ReadDxf(saved, back, error)) << error;
    // Three from the file and two from kWelcome. Being an ASSERT, it also guards the loop that
    // indexes five entities.
    ASSERT_EQ(back.entities.size(), 5u);
    const cadctl::EntityKind kinds[] = {cadctl::EntityKind::kInsert, cadctl::EntityKind::kCircle,
                                        cadctl::EntityKind::kLine, cadctl::EntityKind::kText,
                                        cadctl::EntityKind::kLine};
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(back.entities[i].kind, kinds[i]) << i;
}

TEST_F(EditorTest, SetCurrentDrawingChoosesByIndexOrNameAndRefusesTheUnknown) {
    // The attributes are pasted in unchecked, so a case can also send none, both or badly formed
    // ones.
    auto choose = [&](const std::string& attrs) {
        return Run(Head() + "<setcurrentdrawing " + attrs + "/></cadsofttools>");
    };
    // Counts the <Drawing tags up to the one marked current. The first current= after a tag
    // belongs to that tag, and current="true" is 14 characters long. With the third of three
    // drawings current, two tags fail to match and the result is 2; with none marked it is -1.
    auto currentIndex = [&]() -> int {
        // The position of current="true" in the list answer.
        const std::string list = Run(kList).answer;
        int i = 0;
        for (size_t at = list.find("<Drawing "); at != std::string::npos;
             at = list.find("<Drawing ", at + 1), ++i)
            if (list.compare(list.find("current=", at), 14, "current=\"true\"") == 0) return i;
        return -1;
    };
    // Without drawings every choice is refused.
    EXPECT_EQ(choose("index=\"0\"").status, Status::kInvalid);

    // Drawing1 (a file "plan.dxf"), Drawing2, Drawing3 (unsaved, modified).
    Run(kWelcome);
    const std::string plan = dir + "/plan.dxf";
    platform.dialogs.push_back({DialogResult::kOk, plan});
    ASSERT_EQ(Run(kSave).status, Status::kOk);
    Run(kNew);
    Run(kNew);
    Run(kWelcome);
    ASSERT_EQ(currentIndex(), 2);
    // Taken while the third drawing is current. The successful cases end on that one too, so the
    // list can be compared again after the loop.
    const std::string before = Run(kList).answer;
    // A named string, because the table keeps only its c_str() pointer, which must stay valid
    // while the cases run.
    const std::string byPath = "name=\"" + cadctl::XmlEscape(plan) + "\"";

    // The order of the cases matters: a refusal expects the drawing chosen by the last success,
    // index 2. The index 4294967296 is 2 to the power 32, which cut to 32 bits would become the
    // valid index 0, so it checks that large numbers are refused rather than wrapped.
    struct Case {
        const char* attrs;
        Status status;
        int current;          // afterwards; for refusals the one before
        const char* mention;  // in the refusal's message
    } cases[] = {
        {"index=\"0\"", Status::kOk, 0, ""},
        {"index=\"1\"", Status::kOk, 1, ""},
        {"INDEX=\"2\"", Status::kOk, 2, ""},  // attribute names ignore case, as elsewhere
        {"name=\"Drawing2\"", Status::kOk, 1, ""},
        {"name=\"plan.dxf\"", Status::kOk, 0, ""},
        {byPath.c_str(), Status::kOk, 0, ""},
        {"name=\"Drawing3\"", Status::kOk, 2, ""},
        {"index=\"3\"", Status::kInvalid, 2, "no drawing 3"},
        {"index=\"4294967296\"", Status::kInvalid, 2, "4294967296"},
        {"index=\"-1\"", Status::kInvalid, 2, "-1"},
        {"index=\" 1\"", Status::kInvalid, 2, "index"},
        {"index=\"1x\"", Status::kInvalid, 2, "index"},
        {"index=\"\"", Status::kInvalid, 2, "index"},
        {"name=\"Drawing1\"", Status::kInvalid, 2, "Drawing1"},  // saved: now named by its file
        {"name=\"drawing2\"", Status::kInvalid, 2, "drawing2"},  // names are exact
        {"name=\"\"", Status::kInvalid, 2, "empty"},
        {"", Status::kInvalid, 2, "either"},
        {"index=\"0\" name=\"Drawing2\"", Status::kInvalid, 2, "either"},
    };
    for (const Case& c : cases) {
        auto out = choose(c.attrs);
        EXPECT_EQ(out.status, c.status) << c.attrs << " -> " << out.message;
        // For successful cases mention is empty, and find of an empty string gives 0, so this
        // check passes whatever the message says.
        EXPECT_NE(out.message.find(c.mention), std::string::npos) << c.attrs << " -> " << out.message;
        EXPECT_EQ(currentIndex(), c.current) << c.attrs;
        if (c.status != Status::kOk) {
            EXPECT_NE(out.answer.find("<result status=\"invalid\""), std::string::npos) << out.answer;
        } else {
            EXPECT_EQ(out.answer, Head() + "<result status=\"ok\"/></cadsofttools>");
        }
    }
    // Choosing changes nothing but which drawing is current: files, marks and edits stay.
    EXPECT_EQ(Run(kList).answer, before);
    EXPECT_EQ(editor.Current()->entities.size(), 2u);

    // The chosen drawing is the one the next commands act on: saving it asks for its file.
    ASSERT_EQ(choose("index=\"1\"").status, Status::kOk);
    const std::string second = dir + "/second.dxf";
    platform.dialogs.push_back({DialogResult::kOk, second});
    ASSERT_EQ(Run(kSave).status, Status::kOk);
    // The suggested name shows which drawing was saved: index 1, not the one that was current
    // during the table.
    EXPECT_EQ(platform.lastSuggestion, "Drawing2.dxf");
    EXPECT_TRUE(Exists(second));
    EXPECT_EQ(editor.Current()->path, second);

    // Two files of one name in different folders: the name is ambiguous, the path is not.
    RunCommand("mkdir " + dir + "/other");
    WriteAll(dir + "/other/plan.dxf", ReadAll(plan));
    ASSERT_EQ(Run(Format(kLoadFormat, dir + "/other/plan.dxf")).status, Status::kOk);
    auto out = choose("name=\"plan.dxf\"");
    EXPECT_EQ(out.status, Status::kInvalid);
    EXPECT_NE(out.message.find("2 open drawings"), std::string::npos) << out.message;
    // The load made the new file current at index 3, and the refused choice leaves it so.
    EXPECT_EQ(currentIndex(), 3);
    EXPECT_EQ(choose(byPath).status, Status::kOk);
    EXPECT_EQ(currentIndex(), 0);
}
