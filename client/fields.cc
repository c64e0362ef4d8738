// Column metadata: turning column-definition rows (4.1 layout or the older one) into
// QUARN_FIELD records in an arena.
#include <cstring>

#include "client/client.h"

namespace {

// Shared by every field with an absent text, and not const only because the field members are char
// pointers. Nothing may write to it or free it.
char empty_text[] = "";

// A view into a row, owning nothing; it is valid only until free_rows.
struct Item {
  const char *bytes;  // null for the null marker
  uint32_t length;
};

// Copies a text item into the arena with its exact length (it may hold NUL bytes). A null item
// becomes the empty text.
bool copy_item(MEM_ROOT *arena, const Item &item, char **to, uint32_t *length) {
  if (item.bytes == nullptr) {
    *to = empty_text;
    if (length != nullptr) *length = 0;
    return true;
  }
  *to = static_cast<char *>(memdup_root(arena, item.bytes, item.length + 1));
  if (*to == nullptr) return false;
  if (length != nullptr) *length = item.length;
  return true;
}

// YEAR is tested first because the range test below could otherwise turn it away. TIMESTAMP counts
// as numeric only with a display length of 14 or 8.
bool is_numeric(uint32_t type, uint32_t length) {
  if (type == TYPE_YEAR) return true;
  if (type > TYPE_MEDIUMINT) return false;
  return type != TYPE_TIMESTAMP || length == 14 || length == 8;
}

}  // namespace

namespace quarn {

QUARN_FIELD *unpack_fields_checked(QUARN_DATA *rows, MEM_ROOT *arena, uint32_t columns,
                                   xo_bool with_defaults, uint32_t capabilities,
                                   uint32_t *error_code) {
  *error_code = CERR_MALFORMED_PACKET;
  QUARN_FIELD *fields = nullptr;
  if (rows->rows != columns) goto fail;
  fields =
      static_cast<QUARN_FIELD *>(alloc_root(arena, sizeof(QUARN_FIELD) * (columns ? columns : 1)));
  if (fields == nullptr) {
    *error_code = CERR_OUT_OF_MEMORY;
    goto fail;
  }
  memset(fields, 0, sizeof(QUARN_FIELD) * columns);
  {
    const bool layout41 = (capabilities & CAP_PROTOCOL_41) != 0;
    const uint32_t items = (layout41 ? 7 : 5) + (with_defaults ? 1 : 0);
    Item item[8];
    uint32_t lengths[9];
    QUARN_FIELD *field = fields;
    for (QUARN_ROWS *row = rows->data; row != nullptr; row = row->next, ++field) {
      if (rows->fields < items) goto fail;
      fetch_lengths(lengths, row->data, items);
      for (uint32_t i = 0; i < items; ++i) item[i] = Item{row->data[i], lengths[i]};
      bool ok = true;
      if (layout41) {
        ok = copy_item(arena, item[0], &field->catalog, &field->catalog_length) &&
             copy_item(arena, item[1], &field->db, &field->db_length) &&
             copy_item(arena, item[2], &field->table, &field->table_length) &&
             copy_item(arena, item[3], &field->org_table, &field->org_table_length) &&
             copy_item(arena, item[4], &field->name, &field->name_length) &&
             copy_item(arena, item[5], &field->org_name, &field->org_name_length);
        if (!ok) {
          *error_code = CERR_OUT_OF_MEMORY;
          goto fail;
        }
        // The fixed block: character set, length, type, flags, decimals (and 2 unread bytes).
        const unsigned char *b = reinterpret_cast<const unsigned char *>(item[6].bytes);
        if (b == nullptr || item[6].length < 10) goto fail;
        field->charsetnr = read_le16(b);
        field->length = read_le32(b + 2);
        field->type = static_cast<enum quarn_field_type>(b[6]);
        field->flags = read_le16(b + 7);
        field->decimals = b[9];
      } else {
        ok = copy_item(arena, item[0], &field->table, &field->table_length) &&
             copy_item(arena, item[1], &field->name, &field->name_length);
        if (!ok) {
          *error_code = CERR_OUT_OF_MEMORY;
          goto fail;
        }
        field->org_table = field->table;
        field->org_table_length = field->table_length;
        field->org_name = nullptr;
        field->db = empty_text;
        field->catalog = empty_text;
        const unsigned char *len = reinterpret_cast<const unsigned char *>(item[2].bytes);
        const unsigned char *type = reinterpret_cast<const unsigned char *>(item[3].bytes);
        const unsigned char *flags = reinterpret_cast<const unsigned char *>(item[4].bytes);
        const bool long_flag = (capabilities & CAP_LONG_FLAG) != 0;
        if (len == nullptr || item[2].length < 3 || type == nullptr || item[3].length < 1 ||
            flags == nullptr || item[4].length < (long_flag ? 3u : 2u))
          goto fail;
        field->length = read_le24(len);
        field->type = static_cast<enum quarn_field_type>(type[0]);
        if (long_flag) {
          field->flags = read_le16(flags);
          field->decimals = flags[2];
        } else {
          field->flags = flags[0];
          field->decimals = flags[1];
        }
      }
      if (is_numeric(field->type, field->length)) field->flags |= FIELD_FLAG_NUMERIC;
      const Item &def = item[items - 1];
      if (with_defaults && def.bytes != nullptr) {
        field->def = static_cast<char *>(memdup_root(arena, def.bytes, def.length + 1));
        if (field->def == nullptr) {
          *error_code = CERR_OUT_OF_MEMORY;
          goto fail;
        }
        field->def_length = def.length;
      }
      field->max_length = 0;
    }
  }
  free_rows(rows);
  *error_code = 0;
  return fields;
fail:
  free_rows(rows);
  return nullptr;
}

void report_unpack_failure(QUARN *handle, uint32_t error_code) {
  if (error_code == CERR_MALFORMED_PACKET)
    reply_out_of_step(handle, error_code);
  else
    set_quarn_error(handle, error_code, kSqlstateGeneral);
}

}  // namespace quarn

// Drops the error code, so a null result does not tell a malformed packet from lack of memory.
extern "C" QUARN_FIELD *unpack_fields(QUARN_DATA *rows, MEM_ROOT *arena, uint32_t columns,
                                      xo_bool with_defaults, uint32_t capabilities) {
  uint32_t error = 0;
  return quarn::unpack_fields_checked(rows, arena, columns, with_defaults, capabilities, &error);
}
