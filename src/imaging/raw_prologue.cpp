#include "imaging/raw_prologue.h"

#include "imaging/band_pool.h"

void RunPrologue(RawPrologue& prologue, BandPool* pool) {
  ForEachBand(pool, 0, prologue.Bands(), 1, [&](int32_t first, int32_t end) {
    for (int32_t band = first; band < end; ++band) prologue.RunBand(band);
  });
  // What is left after the bands, if anything, spread over the threads.
  if (!prologue.Help()) return;
  ForEachBand(pool, 0, pool ? pool->Concurrency() : 1, 1, [&](int32_t, int32_t) {
    while (prologue.Help()) {
    }
  });
}

void AwaitFinalRows(RawPrologue& prologue, int32_t rows) {
  AwaitEarlierBand([&] { return prologue.FinalRows() >= rows; }, [&] { return prologue.Help(); });
}
