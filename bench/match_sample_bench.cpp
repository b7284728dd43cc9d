// Match codes per second on brimapp's sample contacts (20,000, the seed of --sample), through the
// library's exports with the kit's tables: each generator over the field it codes in Twinseek's
// run, and the six codes of one record as the run with every criterion ticked computes them.
// A build's library can be measured with this same program through LD_LIBRARY_PATH.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench_support.h"
#include "match.h"
#include "sample_data.h"

namespace {

struct Record {
  std::string company, contact, address, city, state, phone;
};

const std::vector<Record>& Records() {
  static const std::vector<Record> records = [] {
    std::vector<Record> out;
    brimlode::SampleContacts sample(1990);
    if (!sample.Ready()) return out;
    for (int i = 0; i < 20000; ++i) {
      const brimlode::SampleContact c = sample.Next();
      out.push_back({c.company, c.contact, c.address1 + " " + c.address2, c.city, c.state, c.phone1});
    }
    return out;
  }();
  return records;
}

template <int (*F)(const char*, char*), std::string Record::*Field>
void BM_Field(benchmark::State& state) {
  LoadTablesOnce<QZLoadMatchLibrary>(KIT_DIR "/Lib/");
  const std::vector<Record>& records = Records();
  if (records.empty()) return state.SkipWithError("the census name lists are missing");
  char out[16];
  size_t i = 0;
  for (auto _ : state) {
    F((records[i].*Field).c_str(), out);
    benchmark::DoNotOptimize(out);
    if (++i == records.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Field<QZGenOrgMatchCode, &Record::company>)->Name("BM_Org/company");
BENCHMARK(BM_Field<QZGenNameMatchCode, &Record::contact>)->Name("BM_Name/contact");
BENCHMARK(BM_Field<QZGenAddrMatchCode, &Record::address>)->Name("BM_Addr/address");
BENCHMARK(BM_Field<QZGenCityMatchCode, &Record::city>)->Name("BM_City/city");
BENCHMARK(BM_Field<QZGenStateMatchCode, &Record::state>)->Name("BM_State/state");
BENCHMARK(BM_Field<QZGenPhoneMatchCode, &Record::phone>)->Name("BM_Phone/phone1");

void BM_Record(benchmark::State& state) {
  LoadTablesOnce<QZLoadMatchLibrary>(KIT_DIR "/Lib/");
  const std::vector<Record>& records = Records();
  if (records.empty()) return state.SkipWithError("the census name lists are missing");
  char out[6][16];
  size_t i = 0;
  for (auto _ : state) {
    const Record& r = records[i];
    QZGenOrgMatchCode(r.company.c_str(), out[0]);
    QZGenNameMatchCode(r.contact.c_str(), out[1]);
    QZGenAddrMatchCode(r.address.c_str(), out[2]);
    QZGenCityMatchCode(r.city.c_str(), out[3]);
    QZGenStateMatchCode(r.state.c_str(), out[4]);
    QZGenPhoneMatchCode(r.phone.c_str(), out[5]);
    benchmark::DoNotOptimize(out);
    if (++i == records.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel("records (six codes each)");
}
BENCHMARK(BM_Record);

}  // namespace

BENCHMARK_MAIN();
