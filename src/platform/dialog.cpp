/*
 * Fills a DialogItem from its arguments, forces the child bit on, and appends it, so the order of
 * calls is the items' order.
 */
#include "platform/dialog.h"

#include <utility>

void AddDialogItem(DialogTemplate& dialog, const std::string& className,
                   std::optional<std::string> text, int id, uint32_t style, int x, int y,
                   int cx, int cy) {
  DialogItem item;
  item.className = className;
  item.text = std::move(text);
  item.id = id;
  item.style = style | dialogstyle::kChild;
  item.x = x;
  item.y = y;
  item.cx = cx;
  item.cy = cy;
  dialog.items.push_back(std::move(item));
}
