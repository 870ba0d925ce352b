// What each command of the window costs, against the raw calls it cannot do without.
// The real form runs on Qt's offscreen platform over a sparse "adatok.dat" deep in the millions
// of records; each "Raw" benchmark does the same file call and shows the same texts by hand.
// No command here may reach a message box: those are modal, so one is closed and reported as
// an error of that benchmark.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFontDatabase>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <array>
#include <csignal>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "rules/cp1250.h"
#include "storage/address_record.h"
#include "storage/data_file.h"
#include "ui/Unit1.h"
#include "ui/form_layout.h"

namespace {

using kovirda::RecordSize;
using kovirda::TAddressRecord;

constexpr std::int32_t RecordsAtLimit = kovirda::LastReachableRecord + 1;  // 10,129,640
constexpr std::int32_t DeepIndex = 10'000'000;   // the record shown before each press
constexpr std::int32_t AppendBase = 10'000'000;  // records in the file "Kiírás" appends to
constexpr int AppendsBetweenTrims = 1024;

constexpr off_t Offset(std::int32_t record)
{
    return off_t{record} * static_cast<off_t>(RecordSize);
}

[[noreturn]] void Fail(const std::string &what)
{
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

TAddressRecord SampleRecord()
{
    TAddressRecord record{};
    record.Name.Assign(kovirda::EncodeCp1250(u"Kovács Éva"));
    record.City.Assign(kovirda::EncodeCp1250(u"Győr"));
    record.Address.Assign(kovirda::EncodeCp1250(u"Szőlő utca 12, 3. emelet 4. ajtó"));
    record.Phone.Assign(kovirda::EncodeCp1250(u"+36 96 123 456"));
    record.Salary.Set(412'500);
    record.Filled = 1;
    return record;
}

// A fresh folder that is the current one while it lives, holding a sparse "adatok.dat" of
// `records` records where only record `filled` holds data.
class DataFolder {
public:
    DataFolder(std::int32_t records, std::int32_t filled)
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "kovirda-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            Fail("mkdtemp");
        path_ = pattern;
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(path_);
        const int fd = ::open(kovirda::DataFileName, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0 || ::ftruncate(fd, Offset(records)) != 0)
            Fail("creating the data file");
        const TAddressRecord sample = SampleRecord();
        if (::pwrite(fd, &sample, RecordSize, Offset(filled)) != static_cast<ssize_t>(RecordSize))
            Fail("writing the sample record");
        ::close(fd);
    }
    ~DataFolder()
    {
        std::error_code ignored;
        std::filesystem::current_path(previous_, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    DataFolder(const DataFolder &) = delete;
    DataFolder &operator=(const DataFolder &) = delete;

private:
    std::filesystem::path path_, previous_;
};

// Any modal box closes at once and marks the benchmark as failed, so that none can hang a run.
class BoxGuard {
public:
    BoxGuard()
    {
        timer_.setInterval(0);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                text_ = box->text();
                box->done(QMessageBox::Ok);
            }
        });
        timer_.start();
    }
    // Reports a box seen since the last call as the benchmark's error; true when there was one.
    bool Report(benchmark::State &state)
    {
        if (text_.isEmpty())
            return false;
        state.SkipWithError(("a box appeared: " + text_.toStdString()).c_str());
        text_.clear();
        return true;
    }

private:
    QTimer timer_;
    QString text_;
};

// The real window, shown the way the program shows it (the first show opens the data file).
class RunningForm {
public:
    RunningForm()
    {
        Unit1::DataFile = kovirda::RecordFile{};
        Unit1::RecordBuffer.reset();
        Unit1::CurrentIndex = 0;
        form_ = std::make_unique<Unit1::TForm1>();
        Unit1::Form1 = form_.get();
        form_->show();
    }
    ~RunningForm()
    {
        form_.reset();
        Unit1::Form1 = nullptr;
        Unit1::DataFile = kovirda::RecordFile{};
    }
    Unit1::TForm1 *operator->() const { return form_.get(); }

private:
    std::unique_ptr<Unit1::TForm1> form_;
};

// Five line edits in a plain shown window with the form's font: where the raw benchmarks show
// their texts.
class BareEdits {
public:
    BareEdits()
    {
        QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        font.setPixelSize(Unit1::FontPixelSize);
        window_.setFont(font);
        for (std::size_t i = 0; i < edits_.size(); ++i) {
            edits_[i] = new QLineEdit(&window_);
            edits_[i]->setGeometry(56, 32 + 40 * static_cast<int>(i), 121, 21);
        }
        window_.resize(Unit1::FormClientWidth, Unit1::FormClientHeight);
        window_.show();
    }
    void Show(const TAddressRecord &record)
    {
        edits_[0]->setText(Latin(record.Name.Text()));
        edits_[1]->setText(Latin(record.City.Text()));
        edits_[2]->setText(Latin(record.Address.Text()));
        edits_[3]->setText(Latin(record.Phone.Text()));
        edits_[4]->setText(QString::number(record.Salary.Get()));
    }
    std::array<QLineEdit *, 5> edits_{};

private:
    static QString Latin(std::string_view text)
    {
        return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
    }
    QWidget window_;
};

class RawFile {
public:
    RawFile()
    {
        fd_ = ::open(kovirda::DataFileName, O_RDWR | O_CLOEXEC);
        if (fd_ < 0)
            Fail("opening the data file");
    }
    ~RawFile() { ::close(fd_); }
    RawFile(const RawFile &) = delete;
    RawFile &operator=(const RawFile &) = delete;
    [[nodiscard]] int Fd() const { return fd_; }

private:
    int fd_ = -1;
};

void Trim(benchmark::State &state, int fd, std::int32_t records)
{
    state.PauseTiming();
    if (::ftruncate(fd, Offset(records)) != 0)
        Fail("ftruncate");
    state.ResumeTiming();
}

// "Következő" from record 10,000,000: reads and shows record 10,000,001.
void BM_Next_Program(benchmark::State &state)
{
    DataFolder folder(RecordsAtLimit, DeepIndex + 1);
    BoxGuard boxes;
    RunningForm form;
    for (auto _ : state) {
        Unit1::CurrentIndex = DeepIndex;
        form->Button2->click();
    }
    QApplication::processEvents();
    if (!boxes.Report(state) && form->Edit1->text() != QStringLiteral("Kovács Éva"))
        state.SkipWithError("the record shown is not the one read");
}

// pread of the record after the one on show, and the five texts set by hand; with `sized`, first
// the size check the command needs to know whether a next record exists.
void ReadAndShowDeep(benchmark::State &state, bool sized)
{
    DataFolder folder(RecordsAtLimit, DeepIndex + 1);
    RawFile file;
    BareEdits edits;
    TAddressRecord record{};
    for (auto _ : state) {
        if (sized) {
            struct stat st {};
            if (::fstat(file.Fd(), &st) != 0)
                Fail("fstat");
            if (st.st_size / static_cast<off_t>(RecordSize) <= DeepIndex + 1)
                Fail("the file is too short");
        }
        if (::pread(file.Fd(), &record, RecordSize, Offset(DeepIndex + 1)) !=
            static_cast<ssize_t>(RecordSize))
            Fail("pread");
        edits.Show(record);
    }
}

void BM_Next_Raw(benchmark::State &state)
{
    ReadAndShowDeep(state, false);
}

void BM_Next_RawSized(benchmark::State &state)
{
    ReadAndShowDeep(state, true);
}

// "Előző" from record 10,000,002: reads and shows record 10,000,001.
void BM_Previous_Program(benchmark::State &state)
{
    DataFolder folder(RecordsAtLimit, DeepIndex + 1);
    BoxGuard boxes;
    RunningForm form;
    for (auto _ : state) {
        Unit1::CurrentIndex = DeepIndex + 2;
        form->Button3->click();
    }
    QApplication::processEvents();
    if (!boxes.Report(state) && form->Edit1->text() != QStringLiteral("Kovács Éva"))
        state.SkipWithError("the record shown is not the one read");
}

// "Kiírás": appends the record buffer to a file of ten million records.
void BM_Append_Program(benchmark::State &state)
{
    DataFolder folder(AppendBase, 0);
    BoxGuard boxes;
    RunningForm form;
    RawFile trimmer;
    int appended = 0;
    for (auto _ : state) {
        form->Button4->click();
        if (++appended == AppendsBetweenTrims) {
            Trim(state, trimmer.Fd(), AppendBase);
            appended = 0;
        }
    }
    QApplication::processEvents();
    boxes.Report(state);
}

void BM_Append_Raw(benchmark::State &state)
{
    DataFolder folder(AppendBase, 0);
    RawFile file;
    const TAddressRecord record = SampleRecord();
    int appended = 0;
    for (auto _ : state) {
        struct stat st {};
        if (::fstat(file.Fd(), &st) != 0)
            Fail("fstat");
        if (::pwrite(file.Fd(), &record, RecordSize, st.st_size) != static_cast<ssize_t>(RecordSize))
            Fail("pwrite");
        if (++appended == AppendsBetweenTrims) {
            Trim(state, file.Fd(), AppendBase);
            appended = 0;
        }
    }
}

// "Módosítás" on record 10,000,001: composes the record from the edits and overwrites it.
void BM_Modify_Program(benchmark::State &state)
{
    DataFolder folder(RecordsAtLimit, DeepIndex + 1);
    BoxGuard boxes;
    RunningForm form;
    Unit1::CurrentIndex = DeepIndex;
    form->Button2->click();  // shows record 10,000,001
    for (auto _ : state)
        form->Button7->click();
    QApplication::processEvents();
    boxes.Report(state);
}

void BM_Modify_Raw(benchmark::State &state)
{
    DataFolder folder(RecordsAtLimit, DeepIndex + 1);
    RawFile file;
    BareEdits edits;
    TAddressRecord record = SampleRecord();
    edits.Show(record);
    for (auto _ : state) {
        record.Name.Assign(edits.edits_[0]->text().toLatin1().toStdString());
        record.City.Assign(edits.edits_[1]->text().toLatin1().toStdString());
        record.Address.Assign(edits.edits_[2]->text().toLatin1().toStdString());
        record.Phone.Assign(edits.edits_[3]->text().toLatin1().toStdString());
        record.Salary.Set(edits.edits_[4]->text().toInt());
        if (::pwrite(file.Fd(), &record, RecordSize, Offset(DeepIndex + 1)) !=
            static_cast<ssize_t>(RecordSize))
            Fail("pwrite");
    }
}

// The toolkit's own share of a press: click() on a button bound to nothing.
void BM_Click_Unbound(benchmark::State &state)
{
    QWidget window;
    auto *button = new QPushButton(QStringLiteral("Következő"), &window);
    QObject::connect(button, &QPushButton::clicked, [] {});
    window.show();
    for (auto _ : state)
        button->click();
}

BENCHMARK(BM_Next_Program);
BENCHMARK(BM_Next_Raw);
BENCHMARK(BM_Next_RawSized);
BENCHMARK(BM_Previous_Program);
BENCHMARK(BM_Append_Program);
BENCHMARK(BM_Append_Raw);
BENCHMARK(BM_Modify_Program);
BENCHMARK(BM_Modify_Raw);
BENCHMARK(BM_Click_Unbound);

}  // namespace

int main(int argc, char *argv[])
{
    std::signal(SIGXFSZ, SIG_IGN);  // as the program does
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
