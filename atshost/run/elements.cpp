/*
 * Gathers the configuration's panel and sound elements into trace columns, one for each element
 * however many settings point at it. Columns stand in the order in which CfgUses first gives their
 * elements.
 */
#include "run/elements.h"

#include "check/keyinfo.h"

std::vector<TraceColumn> TraceColumnsOf(const Route &route, const ElementNames &names)
{
    std::vector<TraceColumn> columns;
    // Holds positions, not pointers, because push_back may move the columns.
    std::map<std::pair<bool, int>, size_t> columnOf;
    for (const CfgUse &use : CfgUses(route.cfg)) {
        if (use.kind != SLOT_PANEL && use.kind != SLOT_SOUND)
            continue;
        if (use.index < 0 || use.index >= ATS_ARRAY_SIZE)
            continue;
        bool sound = use.kind == SLOT_SOUND;
        int index = static_cast<int>(use.index);
        auto found = columnOf.find({sound, index});
        if (found == columnOf.end()) {
            columnOf[{sound, index}] = columns.size();
            columns.push_back({sound, index, "", false, false});
            found = columnOf.find({sound, index});
        }
        TraceColumn &column = columns[found->second];
        // Two settings on one element share its label, as in "a=/b=", and one gauge or blinking
        // setting among them is enough to mark the column.
        column.label += (column.label.empty() ? "" : "/") + use.label;
        column.gauge = column.gauge || (InfoOf(use.key).flags & KEY_GAUGE);
        column.blinks = column.blinks || SlotForm(use.key, 1).find("blink") != std::string::npos;
    }
    for (TraceColumn &c : columns) {
        auto named = names.find({c.sound, c.index});
        c.label = std::string(c.sound ? "sound " : "panel ") + std::to_string(c.index) + " " +
                  c.label + (named == names.end() ? "" : " (" + named->second + ")");
    }
    return columns;
}
