/*
 * Checks the HTML and the files that a round of play leaves behind. The text functions are
 * compared with exact strings first. Then commands are handed to a driven report thread, and fake
 * clocks decide when a pass writes the rounds that changed. Step lines and index rows gather in
 * memory until such a write, the end of the round or the closing of the channel, while event files
 * are written at once. One test compares a whole index page with a golden file, so a change to the
 * page's markup needs that file changed as well.
 */
#include "round_report.h"

#include <gtest/gtest.h>

#include "report_test_support.h"
#include "report_writer.h"
#include "test_support.h"

namespace fs = std::filesystem;
using nlohmann::json;
using namespace arwk;

namespace {

std::string read(const fs::path& p) { return arwk::testing::read_file(p); }

// Builds the command the way a producer would. Images are the same four bytes each time, as they
// are stored and compared but not decoded here.
reports::RoundEventCommand event(const std::string& round, const std::string& name, json object, bool image) {
  reports::RoundEventCommand command{round, name, std::move(object), std::nullopt};
  if (image) command.image = reports::Bytes{0xFF, 0xD8, 0xFF, 0xD9};
  return command;
}

}  // namespace

TEST(RoundReport, EscapesAndLatencies) {
  // The single quote stays as it is; attributes in the rows use double quotes.
  EXPECT_EQ(reports::html_escape("a<b>&\"c\"'"), "a&lt;b&gt;&amp;&quot;c&quot;'");
  // Text that already looks escaped is escaped again, so the page shows it exactly as it was
  // given.
  EXPECT_EQ(reports::html_escape("&lt;"), "&amp;lt;");
  // Halves go to the even neighbour: 0.5 gives 0, while 1.5 and 2.5 both give 2. A small negative
  // value gives "0" and not "-0", a large one has no exponent, and anything that is not a number,
  // even the string "12", gives "0".
  const std::vector<std::pair<json, std::string>> latencies = {
      {87.6, "88"}, {0.5, "0"}, {1.5, "2"}, {2.5, "2"}, {-0.4, "0"}, {12, "12"},
      {json(), "0"}, {"12", "0"}, {json::array(), "0"}, {1e6, "1000000"}};
  for (const auto& [value, text] : latencies) EXPECT_EQ(reports::latency_text(value), text) << value.dump();
}

TEST(RoundReport, RowsTakeStringsOnly) {
  json full = {{"latency_ms", 87.6},
               {"result",
                {{"status", "DART_CANDIDATE"},
                 {"reason", "tip <left> & \"wire\""},
                 {"entry", {{"field", {{"selected_field", "T20"}}}, {"method", "tip_line"}}}}}};
  reports::RoundRow row = reports::round_row("event-0003", full, "10:00:00.250", true);
  EXPECT_EQ(reports::html_step_row({row}),
            "<tr><td>event-0003</td><td>10:00:00.250</td><td><b>DART_CANDIDATE</b><br>tip &lt;left&gt; &amp; "
            "&quot;wire&quot;</td><td>T20<br>tip_line</td><td>88 ms</td><td><a href=\"event-0003.json\">json</a></td>"
            "<td><a href=\"event-0003.jpg\"><img src=\"event-0003.jpg\" loading=\"lazy\"></a></td></tr>\n");
  // No entry, numbers where strings belong, no image, no latency.
  json odd = {{"result", {{"status", 7}, {"reason", json::array()}}}};
  // Missing or wrongly typed values become empty text instead of throwing, and a missing latency
  // becomes 0 ms. Without an image the last cell is empty.
  EXPECT_EQ(reports::html_step_row({reports::round_row("event-0004", odd, "t", false)}),
            "<tr><td>event-0004</td><td>t</td><td><b></b><br></td><td><br></td><td>0 ms</td>"
            "<td><a href=\"event-0004.json\">json</a></td><td></td></tr>\n");
  // An event that is not an object at all gives the same row as an empty one.
  EXPECT_EQ(reports::html_step_row({reports::round_row("e", json::array(), "t", false)}),
            reports::html_step_row({reports::round_row("e", json::object(), "t", false)}));
  // The title is escaped, the round id is not.
  reports::RoundLog empty;
  std::string page = reports::round_index_html("Brisk <&> \"x\"", "a1-r<2>", empty);
  EXPECT_NE(page.find("<title>Brisk &lt;&amp;&gt; &quot;x&quot; · round-a1-r<2></title>"), std::string::npos);
  EXPECT_NE(page.find("<h2>Brisk &lt;&amp;&gt; &quot;x&quot; · Runde a1-r<2></h2>"), std::string::npos);
}

TEST(RoundReport, RoundFilesAndGoldenIndex) {
  // The index shows local times, so the golden file matches only in a fixed zone.
  report_test::UtcZone utc;
  cloud_test::FakeClocks clocks;
  clocks.set_wall_ms(1'700'000'000'000);  // 2023-11-14 22:13:20 UTC
  cloud_test::TempDir dir;
  report_test::DrivenWriter w(dir.path() / "report-outbox", nullptr, {"127.0.0.1:9", ""});
  const std::string round = "a3-r12";
  w.handle(reports::StepLineCommand{round, R"({"frame":1})"});
  w.handle(event(round, "event-0001",
                 {{"latency_ms", 87.6},
                  {"result",
                   {{"status", "DART_CANDIDATE"},
                    {"reason", "new dart"},
                    {"entry", {{"field", {{"selected_field", "T20"}}}, {"method", "tip_line"}}}}}},
                 true));
  // Moves the local time to 22:13:21.234, so the two events carry different times.
  clocks.advance_ms(1'234);
  w.handle(reports::StepLineCommand{round, R"({"frame":2})"});
  w.handle(event(round, "event-0002", {{"latency_ms", 12.5}, {"result", {{"status", "EMPTY_RESET"}, {"reason", "a < b & \"c\""}}}}, false));
  w.handle(reports::StepLineCommand{round, R"({"frame":3})"});
  // A second round open at the same time; its line must not end up in the first round's log.
  w.handle(reports::StepLineCommand{"a3-r13", R"({"frame":4})"});
  const fs::path folder = w.run_folder() / "round-a3-r12";
  EXPECT_EQ(w.run_folder(), dir.path() / "report-outbox" / report_test::kHardwareId / report_test::kRunId);
  // Events are written at once, the index only at the end of the round.
  EXPECT_EQ(read(folder / "event-0001.jpg"), std::string("\xFF\xD8\xFF\xD9", 4));
  EXPECT_FALSE(fs::exists(folder / "event-0002.jpg"));
  // The file holds the object as JSON, so "<" and "&" stay plain. HTML escaping belongs to the
  // index only.
  EXPECT_EQ(read(folder / "event-0002.json"),
            "{\n  \"latency_ms\": 12.5,\n  \"result\": {\n    \"reason\": \"a < b & \\\"c\\\"\",\n    \"status\": "
            "\"EMPTY_RESET\"\n  }\n}");
  EXPECT_FALSE(fs::exists(folder / "index.html"));
  w.handle(reports::FinishRoundCommand{round});
  // Finishing a round that had no steps or events creates no folder for it.
  w.handle(reports::FinishRoundCommand{"never-opened"});
  EXPECT_FALSE(fs::exists(w.run_folder() / "round-never-opened"));
  EXPECT_EQ(read(folder / "steps.jsonl"), "{\"frame\":1}\n{\"frame\":2}\n{\"frame\":3}\n");
  const std::string golden = read(fs::path(ARWK_SOURCE_DIR) / "app/src/tests/golden/round-a3-r12-index.html");
  // Stops here if the golden text is empty, so that two empty strings cannot pass as a match.
  ASSERT_FALSE(golden.empty());
  EXPECT_EQ(read(folder / "index.html"), golden);
  EXPECT_FALSE(fs::exists(w.run_folder() / "round-a3-r13/index.html"));
  // Closing the channel writes the rounds still open.
  w.sender.reset();
  // False tells the thread's loop to end. The same pass has already written a3-r13, which was not
  // finished.
  EXPECT_FALSE(w.pass());
  EXPECT_EQ(read(w.run_folder() / "round-a3-r13/steps.jsonl"), "{\"frame\":4}\n");
  EXPECT_NE(read(w.run_folder() / "round-a3-r13/index.html").find("</tr>\n</table></html>"), std::string::npos);
}

TEST(RoundReport, ChangedRoundsRewrittenEveryFifteenSeconds) {
  cloud_test::FakeClocks clocks;
  cloud_test::TempDir dir;
  report_test::DrivenWriter w(dir.path() / "report-outbox", nullptr, {"127.0.0.1:9", ""});
  const fs::path steps = w.run_folder() / "round-a1-r1/steps.jsonl";
  w.handle(reports::StepLineCommand{"a1-r1", "{}"});
  // One millisecond short of 15 s, so the next pass must not write yet; the single millisecond
  // below tips it over.
  clocks.advance_ms(14'999);
  w.pass();
  EXPECT_FALSE(fs::exists(steps));
  clocks.advance_ms(1);
  w.pass();
  EXPECT_EQ(read(steps), "{}\n");
  // Unchanged since: not rewritten, even when the file went.
  fs::remove(steps);
  clocks.advance_ms(15'000);
  w.pass();
  EXPECT_FALSE(fs::exists(steps));
  // A new line marks the round as changed again.
  w.handle(reports::StepLineCommand{"a1-r1", "[]"});
  clocks.advance_ms(15'000);
  w.pass();
  // The "{}" line is back although its file was removed: the whole log is kept in memory and
  // written anew, not appended to.
  EXPECT_EQ(read(steps), "{}\n[]\n");
  // The regular write leaves the round open for further steps.
  EXPECT_TRUE(w.thread->rounds.count("a1-r1"));
}
