// The Transfer dialog's progress: the lines of the file as its reader delivers them, and the
// figures beside the bar during a run and at its end.
#include <sys/stat.h>

#include <QtTest>

#include "apps/gui/run_progress.h"
#include "testing/table_text_provider.h"
#include "testing/temp_dir.h"

class RunProgressTest : public QObject {
    Q_OBJECT

  private slots:
    // The count is the reader's: CR, LF and CR LF end a line (also a CR LF split across the
    // count's blocks), text after the last end is a line, and the byte-order mark is none.
    void theLinesAreCountedAsTheReaderDeliversThem() {
        const std::string block(256 * 1024 - 1, 'x');
        const struct {
            const char* name;
            std::string content;
            std::uint64_t lines;
        } cases[] = {
            {"empty", "", 0},
            {"CR LF", "a\r\nb\r\n", 2},
            {"bare CR and LF", "a\rb\nc", 3},
            {"empty lines", "\r\n\r\n\n", 3},
            {"byte-order mark only", "\xEF\xBB\xBF", 0},
            {"byte-order mark and a line",
             "\xEF\xBB\xBF"
             "a",
             1},
            {"CR LF across two blocks", block + "\r\nb", 2},
        };
        TempDir dir;
        for (const auto& c : cases) {
            dir.write("count.ZAL", c.content);
            QCOMPARE(
                RunProgress_CountLines(dir.file("count.ZAL").c_str(), TextEncoding::Windows1252),
                c.lines);
        }
    }

    // What cannot be read has no total (the bar then waits for the end): nothing is waited on.
    void whatCannotBeReadCountsNothing() {
        TempDir dir;
        QCOMPARE(RunProgress_CountLines(dir.file("missing.ZAL").c_str(), TextEncoding::Utf8), 0u);
        QCOMPARE(RunProgress_CountLines(dir.path().c_str(), TextEncoding::Utf8), 0u);
        const std::string fifo = dir.file("fifo.ZAL");
        QCOMPARE(mkfifo(fifo.c_str(), 0600), 0);
        QCOMPARE(RunProgress_CountLines(fifo.c_str(), TextEncoding::Utf8), 0u);
    }

    void durations() {
        const struct {
            std::uint64_t seconds;
            const char* text;
        } cases[] = {{0, "0:00"},    {7, "0:07"},     {59, "0:59"},      {60, "1:00"},
                     {725, "12:05"}, {3599, "59:59"}, {3723, "1:02:03"}, {360000, "100:00:00"}};
        for (const auto& c : cases) {
            QCOMPARE(RunProgress_Duration(c.seconds), std::string(c.text));
        }
    }

    // During the run: lines of the total, lines a second, the time left (rounded up); at its
    // end: the lines, the time it took and the rate.
    void theFiguresBesideTheBar() {
        const TableTextProvider texts = TableTextProvider::Visible();
        const struct {
            std::uint64_t lines, total, elapsedMs;
            bool ended;
            const char* text;
        } cases[] = {
            {0, 100, 500, false, ""},  // nothing read yet: no figures
            {50, 100, 1000, false, "<5585 50|100|50|0:01>"},
            {1, 200000, 2, false, "<5585 1|200000|500|6:40>"},
            {100000, 200000, 1000, false, "<5585 100000|200000|100000|0:01>"},
            {100001, 200000, 1000, false, "<5585 100001|200000|100001|0:01>"},
            {200000, 200000, 1000, false, "<5585 200000|200000|200000|0:00>"},
            // A file that grew after its count has nothing left.
            {300, 200, 1000, false, "<5585 300|200|300|0:00>"},
            // Slower than a line a second: the time left from the time per line.
            {1, 3, 4000, false, "<5585 1|3|0|0:08>"},
            {7, 0, 1000, false, "<5587 7|7>"},         // no total
            {7, 7, 0, false, "<5585 7|7|7000|0:00>"},  // within the clock's tick
            {200000, 200000, 2285, true, "<5586 200000|0:02|87527>"},
            {5, 0, 61500, true, "<5586 5|1:02|0>"},
            {0, 10, 100, true, ""},  // a run that read nothing
        };
        for (const auto& c : cases) {
            QCOMPARE(RunProgress_Figures(texts, c.lines, c.total, c.elapsedMs, c.ended),
                     std::string(c.text));
        }
    }
};

QTEST_MAIN(RunProgressTest)
#include "run_progress_test.moc"
