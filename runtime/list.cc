// LIST: doubly linked nodes owned by whoever embeds them; these calls only relink.
#include "runtime/memory.h"

extern "C" {

LIST *list_add(LIST *root, LIST *element) {
  if (root != nullptr) {
    if (root->prev != nullptr) root->prev->next = element;
    element->prev = root->prev;
    root->prev = element;
  } else {
    element->prev = nullptr;
  }
  element->next = root;
  return element;
}

LIST *list_delete(LIST *root, LIST *element) {
  if (element->prev != nullptr) {
    element->prev->next = element->next;
  } else {
    root = element->next;
  }
  if (element->next != nullptr) element->next->prev = element->prev;
  return root;
}

}  // extern "C"
