// Any bytes read as vCards: the reader, given them in pieces of any size, must find the same
// cards, texts, warnings and refusals as when given them whole; every text must stay within the
// bytes it keeps; the cards must come in the order of their lines, each within the input; and
// composing every card must refuse it or give a record, whatever folding, escapes, parameters
// and broken UTF-8 the input holds.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "data/import/row_composer.h"
#include "data/vcard/vcard_reader.h"
#include "tests/data/capture.h"

namespace {

constexpr std::size_t Kept = 300;  // small, so that cutting is reached often

struct Card {
    std::int64_t Line;
    std::array<std::string, 5> Texts;
    std::array<bool, 5> Cut;
    std::vector<std::string> Warnings;
    std::string Refusal;
    bool operator==(const Card &) const = default;
};

std::vector<Card> CardsOf(const std::string &text, std::size_t piece, std::string &notTaken)
{
    kovirda::testing::PiecewiseSource source(text, piece);
    kovirda::data::VcardReader reader(source, Kept);
    std::vector<Card> cards;
    while (const kovirda::data::VcardCard *card = reader.Next())
        cards.push_back({card->Line, card->Texts, card->Cut, card->Warnings, card->Refusal});
    notTaken = reader.NotTaken();
    return cards;
}

[[noreturn]] void Finding(const std::string &what)
{
    std::fprintf(stderr, "FINDING: %s\n", what.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::size_t piece = 1 + data[0] % 64;
    const std::string text(reinterpret_cast<const char *>(data) + 1, size - 1);
    std::string notTaken, notTakenWhole;
    const std::vector<Card> cards = CardsOf(text, piece, notTaken);
    if (CardsOf(text, 1 << 20, notTakenWhole) != cards || notTaken != notTakenWhole)
        Finding("the cards differ with the input read " + std::to_string(piece) + " bytes at a time");
    std::int64_t lines = 1;
    for (const char c : text)
        lines += c == '\n';
    std::int64_t last = 0;
    kovirda::data::RowComposer composer;
    for (const Card &card : cards) {
        if (card.Line <= last || card.Line > lines)
            Finding("card at line " + std::to_string(card.Line) + " after " + std::to_string(last));
        last = card.Line;
        kovirda::data::SourceRow row;
        row.Clear(card.Line);
        for (std::size_t i = 0; i < 5; ++i) {
            if (card.Texts[i].size() > Kept)
                Finding("a text of " + std::to_string(card.Texts[i].size()) + " bytes kept");
            row.Texts[i] = card.Texts[i];
            row.Cut[i] = card.Cut[i];
        }
        kovirda::TAddressRecord record{};
        if (card.Refusal.empty())
            (void)composer.Compose(row, record);
    }
    return 0;
}
