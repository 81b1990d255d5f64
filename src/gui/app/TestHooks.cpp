#include "gui/app/TestHooks.h"

#include <fcntl.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QAbstractEventDispatcher>
#include <QAbstractItemModel>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QRadioButton>
#include <QSocketNotifier>
#include <QSpinBox>
#include <QStringList>
#include <QTextEdit>
#include <QThread>
#include <QTimer>
#include <QVariant>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "gui/app/Boxes.h"
#include "gui/widgets/Controls.h"
#include "gui/widgets/IndicatorPanel.h"
#include "platform/Error.h"
#include "platform/Paths.h"

namespace {

// ---------------------------------------------------------------------------------------------
// Which top-level windows have been shown and not closed since. A window that is merely hidden
// (the progress window between flights) stays listed; one that was closed (a dialog after its
// end, a box) does not. A close is a close event followed at once by the window's hiding.

struct TrackedWindow {
  QPointer<QWidget> window;
  bool closing = false;
  bool closed = false;
};

class WindowTracker : public QObject {
 public:
  using QObject::QObject;

  // The windows that have been shown, oldest first.
  std::vector<QWidget*> Windows() {
    std::erase_if(m_windows, [](const TrackedWindow& t) { return t.window.isNull(); });
    std::vector<QWidget*> out;
    for (const TrackedWindow& t : m_windows) out.push_back(t.window.data());
    return out;
  }

  bool IsOpen(const QWidget* window) const {
    for (const TrackedWindow& t : m_windows) {
      if (t.window == window) return !t.closed;
    }
    return false;
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (type != QEvent::Show && type != QEvent::Hide && type != QEvent::Close) return false;
    if (!watched->isWidgetType()) return false;
    auto* window = static_cast<QWidget*>(watched);
    if (!window->isWindow()) return false;
    TrackedWindow* tracked = Find(window);
    switch (type) {
      case QEvent::Show:
        if (tracked == nullptr) {
          m_windows.push_back({window, false, false});
        } else {
          tracked->closing = false;
          tracked->closed = false;
        }
        break;
      case QEvent::Close:
        if (tracked != nullptr) {
          tracked->closing = true;
          // A close that was refused leaves the window shown; a later hide is no close.
          QTimer::singleShot(0, this, [this, w = QPointer<QWidget>(window)] {
            if (TrackedWindow* t = Find(w.data()); t != nullptr) t->closing = false;
          });
        }
        break;
      default:
        if (tracked != nullptr && tracked->closing) {
          tracked->closing = false;
          tracked->closed = true;
        }
        break;
    }
    return false;
  }

 private:
  TrackedWindow* Find(const QWidget* window) {
    if (window == nullptr) return nullptr;
    for (TrackedWindow& t : m_windows) {
      if (t.window == window) return &t;
    }
    return nullptr;
  }

  std::vector<TrackedWindow> m_windows;
};

// ---------------------------------------------------------------------------------------------
// State of the hooks. Everything but the signal flags and the pipe lives on the GUI thread.

HookHost g_Host;
std::string g_UiDumpPath;
QPointer<WindowTracker> g_Tracker;
QPointer<QSocketNotifier> g_SignalNotifier;
int g_SignalPipe[2] = {-1, -1};

static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler needs lock-free flags");
std::atomic<bool> g_TermSignalled{false};
std::atomic<bool> g_DumpSignalled{false};

bool g_bExitRequested = false;
QMetaObject::Connection g_IdleConnection;
bool g_bExitRan = false;
// Counts the resets, so that an earlier pending Exit does nothing.
unsigned g_nExitGeneration = 0;

// Only async-signal-safe calls: a flag and one byte into the pipe, which wakes the GUI thread.
void OnHookSignal(int sig) {
  const int savedErrno = errno;
  if (sig == SIGUSR1) {
    g_DumpSignalled.store(true);
  } else {
    g_TermSignalled.store(true);
  }
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = write(g_SignalPipe[1], &byte, 1);
  errno = savedErrno;
}

void CatchSignal(int sig, bool on) {
  struct sigaction action {};
  action.sa_handler = on ? OnHookSignal : SIG_DFL;
  sigemptyset(&action.sa_mask);
  action.sa_flags = on ? SA_RESTART : 0;
  sigaction(sig, &action, nullptr);
}

const char* EnvValue(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

// ---------------------------------------------------------------------------------------------
// The pending Exit.

// Called each time the event dispatcher is about to wait for events. Only the top-level loop's
// wait lies outside every handler: a box's or a dialog's loop runs one level deeper, and a
// handler that processes events itself (the progress window's) never waits.
void RunExitWhenIdle(unsigned generation) {
  if (generation != g_nExitGeneration || g_bExitRan) {
    QObject::disconnect(g_IdleConnection);
    return;
  }
  if (QThread::currentThread()->loopLevel() != 1) return;
  QObject::disconnect(g_IdleConnection);
  g_bExitRan = true;
  if (g_Host.exit) {
    g_Host.exit();
  } else {
    QCoreApplication::exit(0);
  }
}

void BeginSignalExit() {
  if (g_bExitRequested) return;
  g_bExitRequested = true;
  CloseAllForExit();
  const unsigned generation = g_nExitGeneration;
  QObject::disconnect(g_IdleConnection);
  g_IdleConnection = QObject::connect(QAbstractEventDispatcher::instance(),
                                      &QAbstractEventDispatcher::aboutToBlock, qApp,
                                      [generation] { RunExitWhenIdle(generation); });
}

void OnSignalPipe() {
  char bytes[64];
  while (read(g_SignalPipe[0], bytes, sizeof bytes) > 0) {
  }
  if (g_DumpSignalled.exchange(false) && !g_UiDumpPath.empty()) WriteUiDump(g_UiDumpPath);
  if (g_TermSignalled.exchange(false)) BeginSignalExit();
}

void EnsureSignalPipe() {
  if (g_SignalPipe[0] < 0 && pipe2(g_SignalPipe, O_NONBLOCK | O_CLOEXEC) != 0) {
    g_SignalPipe[0] = g_SignalPipe[1] = -1;
    return;
  }
  if (g_SignalNotifier.isNull() && qApp != nullptr) {
    g_SignalNotifier = new QSocketNotifier(g_SignalPipe[0], QSocketNotifier::Read, qApp);
    QObject::connect(g_SignalNotifier.data(), &QSocketNotifier::activated, qApp,
                     [] { OnSignalPipe(); });
  }
}

// ---------------------------------------------------------------------------------------------
// Files.

bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

void AppendToFile(const std::string& path, const std::string& bytes) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  WriteAll(fd, bytes);
  close(fd);
}

// "free_MB total_MB": two decimal numbers, white space around and between.
bool ReadDiskFile(const std::string& path, platform::DiskSpace& out) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    platform::SetLastErrorFromErrno(errno);
    return false;
  }
  char buffer[256];
  const size_t length = std::fread(buffer, 1, sizeof buffer, file);
  const bool readError = std::ferror(file) != 0;
  std::fclose(file);
  if (readError) {
    platform::SetLastErrorFromErrno(EIO);
    return false;
  }
  const char* p = buffer;
  const char* const end = buffer + length;
  auto skipSpace = [&] {
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')) ++p;
  };
  uint64_t mb[2] = {0, 0};
  for (uint64_t& value : mb) {
    skipSpace();
    const auto [next, ec] = std::from_chars(p, end, value);
    // Megabytes beyond 2^44 would not fit in bytes.
    if (ec != std::errc() || next == p || value > (UINT64_MAX >> 20)) {
      platform::SetLastErrorFromErrno(EINVAL);
      return false;
    }
    p = next;
  }
  skipSpace();
  if (p != end || length == sizeof buffer) {
    platform::SetLastErrorFromErrno(EINVAL);
    return false;
  }
  out.freeBytes = mb[0] << 20;
  out.totalBytes = mb[1] << 20;
  return true;
}

void WriteChartPicture(const std::string& folder, int id, const QImage& image) {
  if (image.isNull()) return;
  const std::string path = folder + std::to_string(id) + ".png";
  const std::string temporary = path + ".tmp";
  if (!image.save(QString::fromStdString(temporary), "PNG")) {
    std::remove(temporary.c_str());
    return;
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) std::remove(temporary.c_str());
}

// ---------------------------------------------------------------------------------------------
// The UI dump.

std::string Text(const QString& text) { return EscapeHookText(text.toStdString()); }
const char* Flag(bool on) { return on ? "1" : "0"; }

std::string WindowName(const QWidget* window, const QWidget* frame) {
  const QVariant name = window->property("kavWindow");
  if (name.isValid()) return name.toString().toStdString();
  if (qobject_cast<const QMenu*>(window) != nullptr) return "menu";
  if (window == frame) return "frame";
  return {};
}

std::vector<QWidget*> ListedWindows(QWidget* frame) {
  std::vector<QWidget*> out;
  auto consider = [&out, frame](QWidget* window) {
    if (window == nullptr || !window->isWindow()) return;
    if (std::find(out.begin(), out.end(), window) != out.end()) return;
    if (WindowName(window, frame).empty()) return;
    // A menu popup counts only while it is open.
    const bool menu = qobject_cast<QMenu*>(window) != nullptr;
    const bool open = !menu && !g_Tracker.isNull() && g_Tracker->IsOpen(window);
    if (window->isVisible() || open) out.push_back(window);
  };
  consider(frame);
  if (!g_Tracker.isNull()) {
    for (QWidget* window : g_Tracker->Windows()) consider(window);
  }
  for (QWidget* window : QApplication::topLevelWidgets()) consider(window);
  return out;
}

std::string FormOf(const QWidget* control, const QWidget* frame) {
  for (const QWidget* p = control->parentWidget(); p != nullptr; p = p->parentWidget()) {
    const QVariant form = p->property("kavForm");
    if (form.isValid()) return form.toString().toStdString();
    if (p->isWindow()) return WindowName(p, frame);
  }
  return {};
}

std::string KindOf(const QWidget* control) {
  const QVariant kind = control->property("kavKind");
  if (kind.isValid() && !kind.toString().isEmpty()) return kind.toString().toStdString();
  if (qobject_cast<const QLineEdit*>(control) || qobject_cast<const QPlainTextEdit*>(control) ||
      qobject_cast<const QTextEdit*>(control)) {
    return "edit";
  }
  if (qobject_cast<const QRadioButton*>(control)) return "radio";
  if (qobject_cast<const QCheckBox*>(control)) return "check";
  if (qobject_cast<const QAbstractButton*>(control)) return "button";
  if (qobject_cast<const QComboBox*>(control)) return "combo";
  if (qobject_cast<const QAbstractItemView*>(control)) return "list";
  if (qobject_cast<const QAbstractSlider*>(control)) return "slider";
  if (qobject_cast<const QDateTimeEdit*>(control)) return "date";
  if (qobject_cast<const QAbstractSpinBox*>(control)) return "spin";
  if (qobject_cast<const QProgressBar*>(control)) return "progress";
  if (qobject_cast<const QGroupBox*>(control)) return "group";
  // Labels and the widgets that stand in a static control's place (the indicator panel).
  return "static";
}

std::string Range(int value, int minimum, int maximum) {
  return std::to_string(value) + " " + std::to_string(minimum) + " " + std::to_string(maximum);
}

// "value min max" of a control that has them; empty when it has none.
std::string RangeText(const QWidget* control) {
  if (auto* slider = qobject_cast<const QAbstractSlider*>(control)) {
    return Range(slider->value(), slider->minimum(), slider->maximum());
  }
  if (auto* spin = qobject_cast<const QSpinBox*>(control)) {
    return Range(spin->value(), spin->minimum(), spin->maximum());
  }
  if (auto* spin = qobject_cast<const QDoubleSpinBox*>(control)) {
    return (QString::number(spin->value()) + ' ' + QString::number(spin->minimum()) + ' ' +
            QString::number(spin->maximum()))
        .toStdString();
  }
  if (auto* bar = qobject_cast<const QProgressBar*>(control)) {
    return Range(bar->value(), bar->minimum(), bar->maximum());
  }
  return {};
}

// The shown text of a control; the lines of a list, one after another.
QString ShownText(const QWidget* control) {
  if (auto* edit = qobject_cast<const QLineEdit*>(control)) return edit->text();
  if (auto* edit = qobject_cast<const QPlainTextEdit*>(control)) return edit->toPlainText();
  if (auto* edit = qobject_cast<const QTextEdit*>(control)) return edit->toPlainText();
  if (auto* button = qobject_cast<const QAbstractButton*>(control)) return button->text();
  if (auto* combo = qobject_cast<const QComboBox*>(control)) return combo->currentText();
  if (auto* view = qobject_cast<const QListView*>(control)) {
    QStringList lines;
    if (const QAbstractItemModel* model = view->model(); model != nullptr) {
      for (int row = 0; row < model->rowCount(view->rootIndex()); ++row) {
        lines << model->index(row, view->modelColumn(), view->rootIndex()).data().toString();
      }
    }
    return lines.join('\n');
  }
  if (auto* date = qobject_cast<const QDateTimeEdit*>(control)) {
    return date->date().toString(QStringLiteral("dd/MM/yyyy"));
  }
  if (auto* spin = qobject_cast<const QAbstractSpinBox*>(control)) return spin->text();
  if (auto* group = qobject_cast<const QGroupBox*>(control)) return group->title();
  if (auto* label = qobject_cast<const QLabel*>(control)) return label->text();
  return {};
}

std::string ControlText(const QWidget* control, const std::string& kind) {
  if (kind == "picture") {
    QSize size;
    if (auto* label = qobject_cast<const QLabel*>(control)) size = label->pixmap().size();
    return std::to_string(std::max(size.width(), 0)) + "x" +
           std::to_string(std::max(size.height(), 0));
  }
  if (kind == "slider" || kind == "spin" || kind == "progress") {
    if (std::string range = RangeText(control); !range.empty()) return range;
  }
  if (kind == "date") {
    if (auto* date = qobject_cast<const QDateTimeEdit*>(control)) {
      return date->date().toString(QStringLiteral("dd/MM/yyyy")).toStdString();
    }
  }
  return ShownText(control).toStdString();
}

void AppendControl(std::string& out, const QWidget* control, const QWidget* frame) {
  const std::string kind = KindOf(control);
  std::string checked = "-";
  if (kind == "check" || kind == "radio") {
    if (auto* button = qobject_cast<const QAbstractButton*>(control)) {
      checked = Flag(button->isChecked());
    }
  }
  const QPoint at = control->mapToGlobal(QPoint(0, 0));
  out += "control\t" + EscapeHookText(FormOf(control, frame)) + "\t" +
         std::to_string(GetControlId(control)) + "\t" + EscapeHookText(kind) + "\t" +
         Flag(control->isEnabled()) + "\t" + checked + "\t" + Flag(control->isVisible()) + "\t" +
         std::to_string(at.x()) + "\t" + std::to_string(at.y()) + "\t" +
         std::to_string(control->width()) + "\t" + std::to_string(control->height()) + "\t" +
         EscapeHookText(ControlText(control, kind)) + "\n";
}

// Every control with an id below `parent`, in the order of the widget tree, leaving out the
// windows of their own (dialogs parented to the frame).
void AppendControls(std::string& out, const QWidget* parent, const QWidget* frame) {
  for (const QObject* child : parent->children()) {
    if (!child->isWidgetType()) continue;
    const auto* widget = static_cast<const QWidget*>(child);
    if (widget->isWindow()) continue;
    if (GetControlId(widget) != -1) AppendControl(out, widget, frame);
    AppendControls(out, widget, frame);
  }
}

void AppendMenu(std::string& out, const QMenu* menu, const QString& path) {
  for (const QAction* action : menu->actions()) {
    if (action->isSeparator() || !action->isVisible()) continue;
    if (const QMenu* popup = action->menu(); popup != nullptr) {
      AppendMenu(out, popup, path + '/' + action->text());
      continue;
    }
    const QVariant id = action->property("kavCommandId");
    out += "menu\t" + Text(path) + "\t" + std::to_string(id.isValid() ? id.toInt() : -1) + "\t" +
           Flag(action->isEnabled()) + "\t" + Flag(action->isChecked()) + "\t" +
           Text(action->text()) + "\n";
  }
}

// The panel class has no meta-object of its own, so findChild would take any widget for it.
const CIndicatorPanel* FindIndicatorPanel(const QWidget* frame) {
  for (const QWidget* widget : frame->findChildren<QWidget*>()) {
    if (const auto* panel = dynamic_cast<const CIndicatorPanel*>(widget); panel != nullptr) {
      return panel;
    }
  }
  return nullptr;
}

QMenuBar* MenuBarOf(QWidget* frame) {
  if (auto* window = qobject_cast<QMainWindow*>(frame); window != nullptr) {
    if (auto* bar = qobject_cast<QMenuBar*>(window->menuWidget()); bar != nullptr) return bar;
  }
  return frame->findChild<QMenuBar*>(QString(), Qt::FindDirectChildrenOnly);
}

}  // namespace

std::string EscapeHookText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '|':
        out += "\\|";
        break;
      default:
        out += c;
        break;
    }
  }
  return out;
}

std::string BoxLogLine(const std::string& caption, unsigned type, const std::string& text) {
  return EscapeHookText(caption) + "|" + BoxIconName(type) + "|" + EscapeHookText(text) + "\n";
}

std::string BuildUiDump() { return BuildUiDump(g_Host); }

std::string BuildUiDump(const HookHost& host) {
  QWidget* frame = host.frame ? host.frame() : nullptr;
  std::string out = "title\t" + (frame != nullptr ? Text(frame->windowTitle()) : "") + "\n";

  const std::vector<QWidget*> windows = ListedWindows(frame);
  for (const QWidget* window : windows) {
    const auto* menu = qobject_cast<const QMenu*>(window);
    const QString title =
        menu != nullptr && window->windowTitle().isEmpty() ? menu->title() : window->windowTitle();
    out += "window\t" + EscapeHookText(WindowName(window, frame)) + "\t" + Text(title) + "\t" +
           Flag(window->isModal()) + "\t" + Flag(window->isVisible()) + "\n";
  }
  for (const QWidget* window : windows) AppendControls(out, window, frame);

  if (frame != nullptr) {
    if (const CIndicatorPanel* panel = FindIndicatorPanel(frame); panel != nullptr) {
      for (int i = 0; i < panel->Count(); ++i) {
        const INDICATOR& box = panel->Indicator(i);
        out += "indicator\t" + std::to_string(i) + "\t" + std::to_string(box.nState) + "\t" +
               EscapeHookText(box.strText) + "\t" + EscapeHookText(box.strCaption) + "\n";
      }
    }
    if (QMenuBar* bar = MenuBarOf(frame); bar != nullptr) {
      if (host.runMenuRules) host.runMenuRules();
      for (const QAction* action : bar->actions()) {
        if (action->menu() != nullptr && action->isVisible()) {
          AppendMenu(out, action->menu(), action->text());
        }
      }
    }
  }

  for (const BoxRequest& box : OpenBoxes()) {
    out += "box\t" + EscapeHookText(box.caption) + "\t" + BoxIconName(box.type) + "\t" +
           EscapeHookText(box.text) + "\n";
  }
  out += "end\n";
  return out;
}

bool WriteUiDump(const std::string& path) {
  const std::string dump = BuildUiDump();
  const std::string temporary = path + ".tmp";
  const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const bool written = WriteAll(fd, dump);
  if (close(fd) != 0 || !written || std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

void InstallTestHooks(HookHost host) {
  g_Host = std::move(host);

  if (g_Tracker.isNull() && qApp != nullptr) {
    g_Tracker = new WindowTracker(qApp);
    qApp->installEventFilter(g_Tracker.data());
  }

  if (const char* path = EnvValue(kBoxLogVariable); path != nullptr) {
    SetBoxObserver([path = std::string(path)](const BoxRequest& request) {
      AppendToFile(path, BoxLogLine(request.caption, request.type, request.text));
    });
  } else {
    SetBoxObserver(nullptr);
  }

  const char* autoAnswer = EnvValue(kBoxAutoVariable);
  SetBoxAutoAnswer(autoAnswer != nullptr && std::string(autoAnswer) == "1");

  if (const char* folder = EnvValue(kChartDumpVariable); folder != nullptr) {
    std::string prefix = folder;
    if (prefix.back() != '/') prefix += '/';
    std::error_code ignored;
    std::filesystem::create_directories(prefix, ignored);
    SetStaticImageObserver([prefix = std::move(prefix)](int id, const QImage& image) {
      WriteChartPicture(prefix, id, image);
    });
  } else {
    SetStaticImageObserver(nullptr);
  }

  if (const char* path = EnvValue(kDiskFileVariable); path != nullptr) {
    platform::SetDiskQueryForTesting(
        [path = std::string(path)](const std::string&, platform::DiskSpace& out) {
          return ReadDiskFile(path, out);
        });
  } else {
    platform::SetDiskQueryForTesting(nullptr);
  }

  const char* dumpPath = EnvValue(kUiDumpVariable);
  g_UiDumpPath = dumpPath != nullptr ? dumpPath : "";

  // Without the pipe and its reader a caught signal would be lost: leave the default then.
  EnsureSignalPipe();
  const bool piped = !g_SignalNotifier.isNull();
  CatchSignal(SIGTERM, piped);
  CatchSignal(SIGINT, piped);
  CatchSignal(SIGUSR1, piped && !g_UiDumpPath.empty());
}

bool IsSignalExitPending() { return g_bExitRequested; }
bool HasSignalExitRun() { return g_bExitRan; }

void ResetTestHooksForTesting() {
  g_Host = HookHost{};
  g_UiDumpPath.clear();
  SetBoxObserver(nullptr);
  SetBoxAutoAnswer(false);
  SetStaticImageObserver(nullptr);
  platform::SetDiskQueryForTesting(nullptr);
  CatchSignal(SIGUSR1, false);
  g_DumpSignalled.store(false);
  g_TermSignalled.store(false);
  g_bExitRequested = false;
  g_bExitRan = false;
  QObject::disconnect(g_IdleConnection);
  ++g_nExitGeneration;
  ResetExitForTesting();
}
