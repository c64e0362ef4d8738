-- A table with a column of every type the binary protocol carries, and rows at the edges:
-- quarn-testd --init-sql testserver/all_types.sql   (database test, table all_types)
CREATE TABLE all_types (
  id INT PRIMARY KEY,
  t_tiny TINYINT,
  t_tiny_u TINYINT UNSIGNED,
  t_small SMALLINT,
  t_small_u SMALLINT UNSIGNED,
  t_medium MEDIUMINT,
  t_medium_u MEDIUMINT UNSIGNED,
  t_int INT,
  t_int_u INT UNSIGNED,
  t_big BIGINT,
  t_big_u BIGINT UNSIGNED,
  t_float FLOAT,
  t_double DOUBLE,
  t_decimal DECIMAL(10,2),
  t_year YEAR,
  t_date DATE,
  t_time TIME,
  t_datetime DATETIME,
  t_timestamp TIMESTAMP,
  t_char CHAR(10),
  t_varchar VARCHAR(64),
  t_text TEXT,
  t_blob BLOB,
  t_bit BIT(12),
  t_enum ENUM('small','medium','large'),
  t_set SET('red','green','blue')
);
-- Row 1: ordinary values.
INSERT INTO all_types VALUES (1, 1, 2, 300, 400, 70000, 80000, 123456, 3000000000, 1234567890123, 12345678901234567890,
  1.5, 2.25, 12345.67, 2024, '2024-02-29', '12:34:56', '2024-02-29 13:14:15', '2001-02-03 04:05:06',
  'fixed', 'varying', 'some text', X'00FF10', 2730, 'medium', 'red,blue');
-- Row 2: the smallest values.
INSERT INTO all_types VALUES (2, -128, 0, -32768, 0, -8388608, 0, -2147483648, 0, -9223372036854775808, 0,
  -3.5, -1e300, -99999999.99, 1901, '1000-01-01', '-838:59:59', '1000-01-01 00:00:00', '1970-01-01 00:00:01',
  '', '', '', X'', 0, 'small', '');
-- Row 3: the largest values, a time over 24 hours and fractions of a second.
INSERT INTO all_types VALUES (3, 127, 255, 32767, 65535, 8388607, 16777215, 2147483647, 4294967295, 9223372036854775807,
  18446744073709551615, 3.4e38, 1.7976931348623157e308, 99999999.99, 2155, '9999-12-31', '838:59:59',
  '9999-12-31 23:59:59.999999', '2038-01-19 03:14:07', 'abcdefghij', 'a string of exactly thirty-two b',
  'x', X'DEADBEEF', 4095, 'large', 'red,green,blue');
-- Row 4: NULL in every column but the key.
INSERT INTO all_types (id) VALUES (4);
-- Row 5: zero values and a zero date.
INSERT INTO all_types VALUES (5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, '0000-00-00', '00:00:00',
  '0000-00-00 00:00:00', '0000-00-00 00:00:00', '0', '0', '0', X'30', 0, 'small', 'green');
