/*
 * Copies the reader's cards one by one into a single reused row, so the row handed out holds only
 * until the next call of Next().
 */
#include "data/vcard/vcard_source.h"

#include "data/common/translation.h"

namespace kovirda::data {

// progress_, counted_ and reader_ each use members declared before them, so their order in the
// header must stay.
VcardSource::VcardSource(const std::string &path, std::size_t keptBytes)
    : file_(path),
      progress_(Progress::OnStandardError("import", file_.Size(), Progress::Unit::Bytes)),
      counted_(file_, progress_),
      reader_(counted_, keptBytes)
{
}

const SourceRow *VcardSource::Next()
{
    const VcardCard *card = reader_.Next();
    if (!card) {
        progress_.Clear();  // all is read
        return nullptr;
    }
    row_.Clear(card->Line);
    row_.Refusal = card->Refusal;
    for (std::size_t i = 0; i < row_.Texts.size(); ++i) {
        row_.Texts[i] = card->Texts[i];
        row_.Cut[i] = card->Cut[i];
    }
    row_.Notes = card->Warnings;
    return &row_;
}

std::string VcardSource::ClosingNote()
{
    // Complete only once Next() has returned nullptr, as the reader names what it has left out so
    // far.
    const std::string left = reader_.NotTaken();
    return left.empty() ? std::string() : Format(_("left out of the cards: %s"), left);
}

}  // namespace kovirda::data
