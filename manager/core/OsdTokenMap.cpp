#include "OsdTokenMap.h"

#include <utility>

const std::map<quint32, QString> &osdTokenMap()
{
    static const std::map<quint32, QString> map = [] {
        static const std::pair<quint32, const char *> entries[] = {
            {15, "%osdsp"},       {16, "%spd"},         {65, "%io_rep"},      {67, "%io_rep"},
            {66, "%io_sea"},      {68, "%io_rep"},      {70, "%io_rep"},      {69, "%io_sea"},
            {30, "%cdtm_liv"},    {31, "%cdtm_sea"},    {32, "%cdtm_rep"},    {33, "%cd_liv_sub"},
            {34, "%cd_sea_sub"},  {35, "%cd_rep_sub"},  {0, "TC %tc"},        {1, "TC %sub_f_tc"},
            {2, "TC %tcg"},       {50, "Left %pl_rem"}, {52, "Left %pl_rem_ply"}, {51, "Left %pl_rem"},
            {105, "%split_in"},   {106, "%split_out"},  {60, "Spd %osdsp"},   {102, "%clip_rem"},
        };
        std::map<quint32, QString> m;
        for (const auto &e : entries)
            m[e.first] = QString::fromLatin1(e.second);
        return m;
    }();
    return map;
}

QString osdToken(quint32 itemId)
{
    const auto &map = osdTokenMap();
    auto it = map.find(itemId);
    return it == map.end() ? QString() : it->second;
}
