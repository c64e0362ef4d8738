-- The sample database of the examples and the README's demo.
CREATE TABLE planets (
  id INTEGER PRIMARY KEY,
  name VARCHAR(20) NOT NULL,
  kind VARCHAR(12) NOT NULL,
  moons INTEGER NOT NULL,
  radius_km DECIMAL(8,1),
  discovered INTEGER
);
INSERT INTO planets VALUES (1, 'Mercury', 'terrestrial', 0, 2439.7, NULL);
INSERT INTO planets VALUES (2, 'Venus', 'terrestrial', 0, 6051.8, NULL);
INSERT INTO planets VALUES (3, 'Earth', 'terrestrial', 1, 6371.0, NULL);
INSERT INTO planets VALUES (4, 'Mars', 'terrestrial', 2, 3389.5, NULL);
INSERT INTO planets VALUES (5, 'Jupiter', 'gas giant', 95, 69911.0, NULL);
INSERT INTO planets VALUES (6, 'Saturn', 'gas giant', 146, 58232.0, NULL);
INSERT INTO planets VALUES (7, 'Uranus', 'ice giant', 28, 25362.0, 1781);
INSERT INTO planets VALUES (8, 'Neptune', 'ice giant', 16, 24622.0, 1846);
CREATE TABLE missions (
  id INTEGER PRIMARY KEY,
  name VARCHAR(30) NOT NULL,
  planet_id INTEGER NOT NULL,
  launched INTEGER NOT NULL
);
INSERT INTO missions VALUES (1, 'Mariner 10', 1, 1973);
INSERT INTO missions VALUES (2, 'Magellan', 2, 1989);
INSERT INTO missions VALUES (3, 'Viking 1', 4, 1975);
INSERT INTO missions VALUES (4, 'Juno', 5, 2011);
INSERT INTO missions VALUES (5, 'Cassini', 6, 1997);
INSERT INTO missions VALUES (6, 'Voyager 2', 7, 1977);
