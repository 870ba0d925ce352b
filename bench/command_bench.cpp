// What each command of the window costs, against the raw calls it cannot do without.
// The real form runs on Qt's offscreen platform over a sparse "adatok.dat" deep in the millions
// of records; each "Raw" benchmark does the same file calls and shows the same texts by hand.
// The two writing commands wait for the disk (fdatasync): each press is timed beside its raw
// calls, which sync too, by the wall clock and CPU time; the data folder is made in $TMPDIR,
// which must be on the disk to be measured. No command here may reach a message box: those are modal, so one is
// closed and reported as an error of that benchmark.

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
#include <time.h>
#include <unistd.h>

#include "rules/record_text.h"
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
    kovirda::StoreText(record.Name, "Kovács Éva");
    kovirda::StoreText(record.City, "Győr");
    kovirda::StoreText(record.Address, "Szőlő utca 12, 3. emelet 4. ajtó");
    kovirda::StoreText(record.Phone, "+36 96 123 456");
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

// The append lock as the program takes it: an open-file-description lock over the whole file.
void SetWholeFileLock(int fd, short type, int command)
{
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    if (::fcntl(fd, command, &lock) != 0)
        Fail("fcntl");
}

void SyncData(int fd)
{
    if (::fdatasync(fd) != 0)
        Fail("fdatasync");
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

// The writing commands wait for the disk, and on a disk shared with other work one fdatasync
// takes anywhere from a tenth of a millisecond to several from one second to the next: two
// benchmarks run apart would compare the disk's moods, not the program's work. So each press is
// timed next to its raw calls on the same file, the two taking turns at going first, by the
// wall clock and by this thread's CPU time.
class PairedClock {
public:
    template <typename Press, typename Raw>
    void Time(benchmark::State &state, Press press, Raw raw)
    {
        Sample program{}, yardstick{};
        if (rawFirst_) {
            yardstick = Measure(raw);
            program = Measure(press);
        } else {
            program = Measure(press);
            yardstick = Measure(raw);
        }
        rawFirst_ = !rawFirst_;
        programWall_ += program.wall;
        programCpu_ += program.cpu;
        rawWall_ += yardstick.wall;
        rawCpu_ += yardstick.cpu;
        state.SetIterationTime(program.wall + yardstick.wall);
    }

    // Microseconds per press: the program's and the raw calls', wall and CPU.
    void Report(benchmark::State &state) const
    {
        const auto perPress = [](double seconds) {
            return benchmark::Counter(seconds * 1e6, benchmark::Counter::kAvgIterations);
        };
        state.counters["program_wall_us"] = perPress(programWall_);
        state.counters["program_cpu_us"] = perPress(programCpu_);
        state.counters["raw_wall_us"] = perPress(rawWall_);
        state.counters["raw_cpu_us"] = perPress(rawCpu_);
    }

private:
    struct Sample {
        double wall, cpu;
    };

    static double Seconds(clockid_t clock)
    {
        timespec now {};
        ::clock_gettime(clock, &now);
        return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
    }

    template <typename Work>
    static Sample Measure(Work work)
    {
        const double wall = Seconds(CLOCK_MONOTONIC);
        const double cpu = Seconds(CLOCK_THREAD_CPUTIME_ID);
        work();
        return {Seconds(CLOCK_MONOTONIC) - wall, Seconds(CLOCK_THREAD_CPUTIME_ID) - cpu};
    }

    bool rawFirst_ = false;
    double programWall_ = 0, programCpu_ = 0, rawWall_ = 0, rawCpu_ = 0;
};

// "Kiírás": appends the record buffer to a file of ten million records, under the append lock,
// and syncs it; against what an append must do: take the lock, count, write, make it durable,
// let the lock go. Both append to the same file, cut back now and then outside the timing.
void BM_Append_Paired(benchmark::State &state)
{
    DataFolder folder(AppendBase, 0);
    BoxGuard boxes;
    RunningForm form;
    RawFile file;
    const TAddressRecord record = SampleRecord();
    PairedClock clock;
    int appended = 0;
    for (auto _ : state) {
        clock.Time(state, [&] { form->Button4->click(); }, [&] {
            SetWholeFileLock(file.Fd(), F_WRLCK, F_OFD_SETLK);
            struct stat st {};
            if (::fstat(file.Fd(), &st) != 0)
                Fail("fstat");
            if (::pwrite(file.Fd(), &record, RecordSize, st.st_size) !=
                static_cast<ssize_t>(RecordSize))
                Fail("pwrite");
            SyncData(file.Fd());
            SetWholeFileLock(file.Fd(), F_UNLCK, F_OFD_SETLK);
        });
        appended += 2;
        if (appended >= AppendsBetweenTrims) {
            if (::ftruncate(file.Fd(), Offset(AppendBase)) != 0)
                Fail("ftruncate");
            appended = 0;
        }
    }
    clock.Report(state);
    QApplication::processEvents();
    boxes.Report(state);
}

// "Módosítás" on record 10,000,001: composes the record from the edits, overwrites it and syncs
// under the append lock; against reading five edits, taking the lock, writing over the same record,
// making it durable and letting the lock go.
void BM_Modify_Paired(benchmark::State &state)
{
    DataFolder folder(RecordsAtLimit, DeepIndex + 1);
    BoxGuard boxes;
    RunningForm form;
    Unit1::CurrentIndex = DeepIndex;
    form->Button2->click();  // shows record 10,000,001
    RawFile file;
    BareEdits edits;
    TAddressRecord record = SampleRecord();
    edits.Show(record);
    PairedClock clock;
    for (auto _ : state) {
        clock.Time(state, [&] { form->Button7->click(); }, [&] {
            record.Name.Assign(edits.edits_[0]->text().toLatin1().toStdString());
            record.City.Assign(edits.edits_[1]->text().toLatin1().toStdString());
            record.Address.Assign(edits.edits_[2]->text().toLatin1().toStdString());
            record.Phone.Assign(edits.edits_[3]->text().toLatin1().toStdString());
            record.Salary.Set(edits.edits_[4]->text().toInt());
            SetWholeFileLock(file.Fd(), F_WRLCK, F_OFD_SETLK);
            if (::pwrite(file.Fd(), &record, RecordSize, Offset(DeepIndex + 1)) !=
                static_cast<ssize_t>(RecordSize))
                Fail("pwrite");
            SyncData(file.Fd());
            SetWholeFileLock(file.Fd(), F_UNLCK, F_OFD_SETLK);
        });
    }
    clock.Report(state);
    QApplication::processEvents();
    boxes.Report(state);
}

// What the disk alone costs: fdatasync after a record written over in place (as Módosítás does)
// or appended (as Kiírás does, so the file's size must reach the disk too). Only the sync is
// timed.
void SyncAfterWrite(benchmark::State &state, bool append)
{
    DataFolder folder(AppendBase, 0);
    RawFile file;
    const TAddressRecord record = SampleRecord();
    std::int32_t next = AppendBase;
    for (auto _ : state) {
        if (append && next == AppendBase + AppendsBetweenTrims) {
            if (::ftruncate(file.Fd(), Offset(AppendBase)) != 0)
                Fail("ftruncate");
            next = AppendBase;
        }
        const off_t at = append ? Offset(next++) : Offset(0);
        if (::pwrite(file.Fd(), &record, RecordSize, at) != static_cast<ssize_t>(RecordSize))
            Fail("pwrite");
        timespec begin {}, end {};
        ::clock_gettime(CLOCK_MONOTONIC, &begin);
        SyncData(file.Fd());
        ::clock_gettime(CLOCK_MONOTONIC, &end);
        state.SetIterationTime(static_cast<double>(end.tv_sec - begin.tv_sec) +
                               static_cast<double>(end.tv_nsec - begin.tv_nsec) * 1e-9);
    }
}

void BM_Sync_Overwrite(benchmark::State &state)
{
    SyncAfterWrite(state, false);
}

void BM_Sync_Append(benchmark::State &state)
{
    SyncAfterWrite(state, true);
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
BENCHMARK(BM_Append_Paired)->UseManualTime();
BENCHMARK(BM_Modify_Paired)->UseManualTime();
BENCHMARK(BM_Sync_Overwrite)->UseManualTime();
BENCHMARK(BM_Sync_Append)->UseManualTime();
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
