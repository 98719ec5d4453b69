// The practice passages the tool offers: everyday Japanese in hiragana, every kana of them on
// the standard NICOLA layout, with and without either thumb.
#pragma once

#include <array>
#include <string_view>

namespace hotaru {

struct PracticePassage {
    std::u16string_view title;
    std::u16string_view text;
};

inline constexpr std::array<PracticePassage, 3> practice_passages{{
    {u"あさ",
     u"あさおきてまどをあけるとすずしいかぜがへやにはいってきました。きょうはともだちとえきの"
     u"ちかくでひるごはんをたべるやくそくがあります。"},
    {u"むかしばなし",
     u"むかしあるところにおじいさんとおばあさんがすんでいました。おじいさんはやまへしばかりに、"
     u"おばあさんはかわへせんたくにいきました。"},
    {u"ゆうがた",
     u"あたらしいけいたいでんわをかったので、しゃしんをたくさんとりました。ゆうがたのそらは"
     u"あかくそまり、とてもきれいでした。"},
}};

} // namespace hotaru
