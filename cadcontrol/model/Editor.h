#pragma once
// The control's command interpreter: carries out one command document (the XML
// text the editor sends) against the open drawings and the control's settings.
// Everything the operating system provides (dialogs, printing, files, repaint)
// comes through `Platform`, so the interpreter runs natively in tests.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Drawing.h"
#include "Dxf.h"
#include "edit/History.h"

namespace cadctl {

struct XmlElement;
namespace render {
class TextMeasure;
}

struct Settings {
    bool blackBackground = false;
    bool hideMeasurements = false;
    bool hideTexts = false;
    bool lineweight = false;  // the view draws lineweights only after "lineweight on"
    bool ribbon = false;
    std::string language = "English";
};

enum class DialogResult { kOk, kCancelled, kFailed };

class Platform {
  public:
    virtual ~Platform() = default;
    virtual DialogResult AskOpenPath(const Settings& s, std::string& path, std::string& error) = 0;
    // `suggestedName`: the drawing's file (the dialog opens in its folder) or, for a
    // drawing never saved, its shown name with ".dxf".
    virtual DialogResult AskSavePath(const Settings& s, const std::string& suggestedName, std::string& path,
                                     std::string& error) = 0;
    virtual DialogResult Print(const Drawing& d, const Settings& s, std::string& error) = 0;
    virtual bool ReadFile(const std::string& path, std::string& bytes, std::string& error) = 0;
    // Writes the whole file under a temporary name beside `path` and renames it over
    // `path`; on failure no file is left behind and an existing `path` is unchanged.
    virtual bool WriteFileReplacing(const std::string& path, const std::string& bytes,
                                    std::string& error) = 0;
    virtual std::string FullPath(const std::string& path) = 0;
    virtual void Changed() = 0;      // the current drawing or a setting changed
    virtual void NoticeChanged() {}  // Notice() changed: only the strip needs painting
    // The user's stored settings, applied to `settings` when the editor is made; and
    // every change of them by a command, to be stored (StoredSettings.h).
    virtual void LoadSettings(Settings& settings) { (void)settings; }
    virtual void SettingsChanged(const Settings& settings) { (void)settings; }
    // The whole drawing is to be brought into view ("FittoWindow"); a view that keeps
    // its own zoom and pan resets them here.
    virtual void FitRequested() { Changed(); }
    // Called while a drawing file is read (about every megabyte): bytes read so far
    // and the file's size. Returning false cancels the load.
    virtual bool LoadProgress(size_t done, size_t total) {
        (void)done;
        (void)total;
        return true;
    }
    // Measures texts as the platform draws them (for the PDF's layout); null: the
    // layout estimates advances.
    virtual render::TextMeasure* Measure() { return nullptr; }
};

enum class Status {
    kOk,         // carried out
    kNoop,       // nothing to do (a cancelled dialog, nothing to undo)
    kMalformed,  // the text is not a well-formed command document
    kUnknown,    // a command the control does not know
    kInvalid,    // a known command with missing or bad parameters
    kBadFile,    // a file that is not a readable drawing
    kIoError,    // reading or writing a file failed
    kFailed,     // a dialog or the printer failed
};

struct Outcome {
    Status status = Status::kOk;
    std::string answer;   // UTF-8 XML answer
    std::string message;  // for everything but kOk: what was refused and why
    DxfError fileError;   // kBadFile: what the DXF reader found wrong, and where
};

class Editor {
  public:
    explicit Editor(Platform& platform);
    ~Editor();

    Outcome Execute(std::string_view utf8Command);

    const Drawing* Current() const;
    // True when the current drawing differs from its file (or, never saved, holds
    // edits).
    bool CurrentModified() const;
    const Settings& GetSettings() const { return settings_; }
    // What the last command wrote ("Saved plan.dxf in C:\\图纸", Notice.h) for the strip;
    // empty once any other command than a query has run.
    const std::string& Notice() const { return notice_; }
    size_t DrawingCount() const { return docs_.size(); }
    std::string DrawingsListXml() const;
    // Closes the drawing at `index` of the drawings list (unsaved changes are lost:
    // the caller asks first). The drawing after it becomes current when it was, or
    // the one before at the end of the list. False for an index past the list.
    bool CloseDrawing(size_t index);

    // One change of the current drawing made in the control (a Move, an Erase): an
    // undoable step like an add. False with `error` when no drawing is open or the
    // step does not fit it.
    bool ApplyEdit(edit::Step step, std::string& error);
    // The current drawing's undo history; null when none is open.
    const edit::History* CurrentHistory() const;

  private:
    struct Doc;
    struct Action;
    // Reading a command document: the whole document is checked before anything runs.
    bool ParseActions(std::string_view text, std::vector<Action>& actions, Outcome& out);
    bool ParseCommand(const std::string& text, Action& a, Outcome& out);
    bool ParseLoad(const XmlElement& el, Action& a, Outcome& out);
    bool ParseExport(const XmlElement& el, Action& a, Outcome& out);
    bool ParseAdd(const XmlElement& el, Action& a, Outcome& out);
    bool ParseSetCurrent(const XmlElement& el, Action& a, Outcome& out);

    // Carrying out one command; false stops the document with `out` saying why.
    bool Run(const Action& a, Outcome& out);
    bool RunNew(Outcome& out);
    bool RunLoad(const Action& a, Outcome& out);
    bool RunSave(const Action& a, Outcome& out);
    bool RunExport(const Action& a, Outcome& out);
    bool RunPrint(Outcome& out);
    bool RunUndoRedo(const Action& a, Outcome& out);
    bool RunAdd(const Action& a, Outcome& out);
    bool RunList(Outcome& out);
    bool RunSettingsQuery(Outcome& out);
    bool RunSetting(const Action& a, Outcome& out);
    bool RunSetCurrent(const Action& a, Outcome& out);

    Doc& EnsureDoc();
    Doc& NewDoc();
    bool SaveTo(Doc& doc, const std::string& path, Outcome& out);

    Platform& platform_;
    Settings settings_;
    std::string notice_;
    std::vector<std::unique_ptr<Doc>> docs_;
    size_t current_ = 0;
    int nextNumber_ = 1;
};

const char* StatusName(Status s);

}  // namespace cadctl
