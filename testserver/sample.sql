-- A small sample database for the demo: quarn-testd --init-sql testserver/sample.sql
CREATE TABLE city (
  id INT PRIMARY KEY AUTO_INCREMENT,
  name VARCHAR(40) NOT NULL,
  country CHAR(3) NOT NULL,
  population INT UNSIGNED,
  founded YEAR
);
INSERT INTO city (name, country, population, founded) VALUES
  ('Lisbon', 'PRT', 545000, 1147),
  ('Tallinn', 'EST', 454000, 1248),
  ('Kyoto', 'JPN', 1460000, 794),
  ('Quito', 'ECU', 2011000, 1534),
  ('Perth', 'AUS', 2192000, 1829);
CREATE TABLE measurement (
  id INT PRIMARY KEY AUTO_INCREMENT,
  city_id INT NOT NULL,
  taken DATETIME NOT NULL,
  celsius DECIMAL(4,1),
  note TEXT
);
INSERT INTO measurement (city_id, taken, celsius, note) VALUES
  (1, '2026-12-01 12:00:00', 15.5, 'clear'),
  (2, '2026-12-01 12:00:00', -3.0, 'snow'),
  (3, '2026-12-01 12:00:00', 9.2, NULL),
  (4, '2026-12-01 12:00:00', 19.8, 'rain'),
  (5, '2026-12-01 12:00:00', 27.1, 'sunny');
