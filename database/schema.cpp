/*
 * Sets up and checks the versioned PostgreSQL schema: SetUpSchema runs the SQL steps a database
 * has not had yet and records the version reached, while CheckSchema only compares versions and
 * throws. In the SQL, a serial value goes from free to taken, then to passed or rejected, back to
 * free if unused, or to unknown when a later run of its station claims it. Log lines are kept once
 * by record_id, and the views work out boards, yields, failures and unaccounted values from the
 * stored rows. check_station compares session_user, since SECURITY DEFINER turns current_user into
 * the owner.
 */
#include "database/schema.h"

#include <vector>

namespace uartburn::database {

namespace {

// Each step brings the schema from its index to the next version. Functions that change the
// pool run as their owner (SECURITY DEFINER) so that a station's role can take and settle
// values only through them, never set a used value free.
const std::vector<const char*> Upgrades = {
    R"sql(
CREATE TABLE uartburn.pools (
  name text PRIMARY KEY,
  format text NOT NULL,
  kind text NOT NULL CHECK (kind IN ('range', 'list')),
  first_value numeric(20, 0),
  last_value numeric(20, 0),
  size numeric(20, 0) NOT NULL,
  next_position numeric(20, 0) NOT NULL DEFAULT 0,
  created_at timestamptz NOT NULL DEFAULT now()
);

CREATE TABLE uartburn.pool_values (
  pool text NOT NULL REFERENCES uartburn.pools (name),
  position numeric(20, 0) NOT NULL,
  value numeric(20, 0) NOT NULL,
  text text NOT NULL,
  state text NOT NULL CHECK (state IN ('free', 'taken', 'passed', 'rejected', 'unknown')),
  station text,
  run text,
  slot integer,
  board bigint,
  taken_at timestamptz,
  settled_at timestamptz,
  given_back integer NOT NULL DEFAULT 0,
  PRIMARY KEY (pool, position),
  UNIQUE (pool, value)
);
CREATE INDEX pool_values_free ON uartburn.pool_values (pool, position) WHERE state = 'free';
CREATE INDEX pool_values_open ON uartburn.pool_values (station, state)
  WHERE state IN ('taken', 'unknown');

CREATE TABLE uartburn.lines (
  record_id text PRIMARY KEY,
  event text NOT NULL,
  time timestamptz,
  station text,
  run text,
  port text,
  board bigint,
  attempt integer,
  result text,
  step text,
  reason text,
  serial text,
  serial_use text,
  operator text,
  lot text,
  work_order text,
  image text,
  image_sha256 text,
  sent_sha256 text,
  seconds double precision,
  line jsonb NOT NULL,
  stored_at timestamptz NOT NULL DEFAULT now(),
  stored_order bigint GENERATED ALWAYS AS IDENTITY
);
CREATE INDEX lines_lot ON uartburn.lines (lot);
CREATE INDEX lines_serial ON uartburn.lines (serial) WHERE serial IS NOT NULL;
CREATE INDEX lines_board ON uartburn.lines (station, run, port, board);

CREATE TABLE uartburn.slot_status (
  station text NOT NULL,
  slot integer NOT NULL,
  port text NOT NULL,
  state text NOT NULL,
  cause text,
  board bigint,
  last_result text,
  updated_at timestamptz NOT NULL,
  PRIMARY KEY (station, slot)
);

-- Which login may act as which station: a station named here is refused to every other
-- login, so that one bench cannot settle, free or claim another's values or write its status.
-- A station not named here is anyone's with the station role.
CREATE TABLE uartburn.station_logins (
  station text PRIMARY KEY,
  login name NOT NULL
);

CREATE FUNCTION uartburn.check_station(p_station text) RETURNS void
LANGUAGE plpgsql STABLE SET search_path = uartburn, pg_temp AS $$
DECLARE
  bound name;
BEGIN
  SELECT login INTO bound FROM uartburn.station_logins WHERE station = p_station;
  IF FOUND AND bound <> session_user THEN
    RAISE EXCEPTION 'station % belongs to the login %, not to %', p_station, bound, session_user
      USING ERRCODE = '42501';
  END IF;
END $$;

-- The text records show for a value: decimal; ascii:N zero-padded to N digits; hex:N its N
-- bytes as upper-case pairs apart by ':'.
CREATE FUNCTION uartburn.serial_text(format text, value numeric) RETURNS text
LANGUAGE plpgsql IMMUTABLE SET search_path = uartburn, pg_temp AS $$
DECLARE
  width integer;
  rest numeric := value;
  out text := '';
BEGIN
  IF format LIKE 'ascii:%' THEN
    RETURN lpad(value::text, split_part(format, ':', 2)::integer, '0');
  ELSIF format LIKE 'hex:%' THEN
    width := split_part(format, ':', 2)::integer;
    FOR i IN 1..width LOOP
      out := upper(lpad(to_hex(mod(rest, 256)::integer), 2, '0')) ||
             CASE WHEN i = 1 THEN '' ELSE ':' END || out;
      rest := div(rest, 256);
    END LOOP;
    RETURN out;
  END IF;
  RETURN value::text;
END $$;

CREATE FUNCTION uartburn.take_value(p_pool text, p_station text, p_run text, p_slot integer,
                                    p_board bigint)
RETURNS TABLE (taken_position numeric, taken_value numeric, taken_text text)
LANGUAGE plpgsql SECURITY DEFINER SET search_path = uartburn, pg_temp AS $$
DECLARE
  p uartburn.pools;
  chosen numeric;
  block_end numeric;
BEGIN
  PERFORM uartburn.check_station(p_station);
  -- A free value first (given back, or made free with its block), lowest first; one that
  -- another take holds is passed over, never waited for.
  SELECT f.position INTO chosen FROM uartburn.pool_values f
   WHERE f.pool = p_pool AND f.state = 'free'
   ORDER BY f.position LIMIT 1 FOR UPDATE SKIP LOCKED;
  IF NOT FOUND THEN
    -- None free: the next block of the range is made free (one short lock on the pool's row
    -- per block, not per value, so that many slots do not queue on it) and its first value
    -- is this take's.
    SELECT * INTO p FROM uartburn.pools WHERE name = p_pool FOR UPDATE;
    IF NOT FOUND THEN
      RAISE EXCEPTION 'there is no serial pool named "%"', p_pool USING ERRCODE = 'P0002';
    END IF;
    IF p.kind <> 'range' OR p.next_position >= p.size THEN
      RETURN;  -- used up
    END IF;
    block_end := least(p.size, p.next_position + 16);
    UPDATE uartburn.pools SET next_position = block_end WHERE name = p_pool;
    INSERT INTO uartburn.pool_values (pool, position, value, text, state)
    SELECT p_pool, n, p.first_value + n, uartburn.serial_text(p.format, p.first_value + n), 'free'
      FROM generate_series(p.next_position, block_end - 1) AS n;
    chosen := p.next_position;
  END IF;
  RETURN QUERY
    UPDATE uartburn.pool_values v
       SET state = 'taken', station = p_station, run = p_run, slot = p_slot, board = p_board,
           taken_at = now(), settled_at = NULL
     WHERE v.pool = p_pool AND v.position = chosen
    RETURNING v.position, v.value, v.text;
END $$;

-- Values a pool can still give: the free ones and the range not yet made free.
CREATE FUNCTION uartburn.pool_remaining(p_pool text) RETURNS numeric
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = uartburn, pg_temp AS $$
  SELECT (p.size - p.next_position) +
         (SELECT count(*) FROM uartburn.pool_values v WHERE v.pool = p.name AND v.state = 'free')
    FROM uartburn.pools p WHERE p.name = p_pool
$$;

-- A value taken ahead (a lease) given to a board.
CREATE FUNCTION uartburn.assign_value(p_pool text, p_position numeric, p_station text,
                                      p_run text, p_slot integer, p_board bigint)
RETURNS boolean
LANGUAGE sql SECURITY DEFINER SET search_path = uartburn, pg_temp AS $$
  SELECT uartburn.check_station(p_station);
  WITH changed AS (
    UPDATE uartburn.pool_values SET slot = p_slot, board = p_board
     WHERE pool = p_pool AND position = p_position AND station = p_station AND run = p_run
       AND state IN ('taken', 'unknown')
    RETURNING 1)
  SELECT EXISTS (SELECT 1 FROM changed)
$$;

-- The end of a value's life on a board: passed, rejected, or unused (given back, never sent).
CREATE FUNCTION uartburn.settle_value(p_pool text, p_position numeric, p_station text,
                                      p_run text, p_use text)
RETURNS boolean
LANGUAGE plpgsql SECURITY DEFINER SET search_path = uartburn, pg_temp AS $$
BEGIN
  PERFORM uartburn.check_station(p_station);
  IF p_use NOT IN ('passed', 'rejected', 'unused') THEN
    RAISE EXCEPTION 'a value is settled as passed, rejected or unused, not "%"', p_use
      USING ERRCODE = '22023';
  END IF;
  IF p_use = 'unused' THEN
    UPDATE uartburn.pool_values
       SET state = 'free', station = NULL, run = NULL, slot = NULL, board = NULL,
           taken_at = NULL, settled_at = now(), given_back = given_back + 1
     WHERE pool = p_pool AND position = p_position AND station = p_station AND run = p_run
       AND state = 'taken';
  ELSE
    UPDATE uartburn.pool_values SET state = p_use, settled_at = now()
     WHERE pool = p_pool AND position = p_position AND station = p_station AND run = p_run
       AND state IN ('taken', 'unknown');
  END IF;
  RETURN FOUND;
END $$;

-- At a station's start: what its earlier runs took and never settled is unknown for good.
CREATE FUNCTION uartburn.claim_unknown(p_station text, p_run text)
RETURNS TABLE (pool text, value_text text, run text, slot integer, board bigint,
               taken_at timestamptz)
LANGUAGE sql SECURITY DEFINER SET search_path = uartburn, pg_temp AS $$
  SELECT uartburn.check_station(p_station);
  UPDATE uartburn.pool_values v SET state = 'unknown', settled_at = now()
   WHERE v.station = p_station AND v.state = 'taken' AND v.run IS DISTINCT FROM p_run
  RETURNING v.pool, v.text, v.run, v.slot, v.board, v.taken_at
$$;

-- A line read as a JSON object, or NULL where it is none (a torn or damaged line).
CREATE FUNCTION uartburn.line_object(raw text) RETURNS jsonb
LANGUAGE plpgsql IMMUTABLE SET search_path = uartburn, pg_temp AS $$
DECLARE
  j jsonb;
BEGIN
  j := raw::jsonb;
  RETURN CASE WHEN jsonb_typeof(j) = 'object' THEN j END;
EXCEPTION WHEN others THEN
  RETURN NULL;
END $$;

-- A field as a column's type, or NULL where it does not read as one: a strange value in a
-- line never loses the line.
CREATE FUNCTION uartburn.field_time(value text) RETURNS timestamptz
LANGUAGE plpgsql STABLE SET search_path = uartburn, pg_temp AS $$
BEGIN
  RETURN value::timestamptz;
EXCEPTION WHEN others THEN
  RETURN NULL;
END $$;

CREATE FUNCTION uartburn.field_number(value text) RETURNS numeric
LANGUAGE plpgsql IMMUTABLE SET search_path = uartburn, pg_temp AS $$
BEGIN
  RETURN CASE WHEN value ~ '^-?[0-9]{1,18}(\.[0-9]{1,9})?$' THEN value::numeric END;
EXCEPTION WHEN others THEN
  RETURN NULL;
END $$;

-- Lines of a station's JSON Lines log, one a line of the text; each kept once by its
-- record_id (a line without one by the digest of its text). A line that is no JSON object is
-- kept too, as event 'unreadable' with its text. Returns how many were new.
CREATE FUNCTION uartburn.store_lines(p_lines text) RETURNS integer
LANGUAGE plpgsql SECURITY DEFINER SET search_path = uartburn, pg_temp AS $$
DECLARE
  added integer;
BEGIN
  -- The quick way, for a batch of sound lines: plain casts, one subtransaction for the lot.
  BEGIN
    WITH given AS (
      SELECT t.line::jsonb AS j, t.line AS raw, t.n
        FROM unnest(string_to_array(p_lines, E'\n')) WITH ORDINALITY AS t (line, n)
       WHERE t.line <> ''),
    readable AS (
      SELECT CASE WHEN jsonb_typeof(j) = 'object' THEN j
                  ELSE jsonb_build_object('unreadable', raw) END AS j,
             jsonb_typeof(j) <> 'object' AS unreadable, raw, n
        FROM given),
    inserted AS (
      INSERT INTO uartburn.lines (record_id, event, time, station, run, port, board, attempt,
                                  result, step, reason, serial, serial_use, operator, lot,
                                  work_order, image, image_sha256, sent_sha256, seconds, line)
      SELECT coalesce(j ->> 'record_id', 'sha256:' || encode(sha256(convert_to(raw, 'UTF8')), 'hex')),
             CASE WHEN unreadable THEN 'unreadable' ELSE coalesce(j ->> 'event', 'result') END,
             (j ->> 'time')::timestamptz, j ->> 'station', j ->> 'run', j ->> 'port',
             (j ->> 'board')::bigint, (j ->> 'attempt')::integer, j ->> 'result', j ->> 'step',
             j ->> 'reason', j ->> 'serial', j ->> 'serial_use', j ->> 'operator', j ->> 'lot',
             j ->> 'work_order', j ->> 'image', j ->> 'image_sha256', j ->> 'sent_sha256',
             (j ->> 'seconds')::double precision, j
        FROM readable ORDER BY n
      ON CONFLICT (record_id) DO NOTHING
      RETURNING 1)
    SELECT count(*) INTO added FROM inserted;
    RETURN added;
  EXCEPTION WHEN data_exception THEN
    NULL;  -- a damaged line or field in the batch: the careful way below
  END;
  -- The careful way: each line and field read on its own; what does not read becomes NULL
  -- (a field) or an 'unreadable' line with its text.
  WITH given AS (
    SELECT uartburn.line_object(t.line) AS j, t.line AS raw, t.n
      FROM unnest(string_to_array(p_lines, E'\n')) WITH ORDINALITY AS t (line, n)
     WHERE t.line <> ''),
  readable AS (
    SELECT coalesce(j, jsonb_build_object('unreadable', raw)) AS j, j IS NULL AS unreadable,
           raw, n
      FROM given),
  inserted AS (
    INSERT INTO uartburn.lines (record_id, event, time, station, run, port, board, attempt,
                                result, step, reason, serial, serial_use, operator, lot,
                                work_order, image, image_sha256, sent_sha256, seconds, line)
    SELECT coalesce(j ->> 'record_id', 'sha256:' || encode(sha256(convert_to(raw, 'UTF8')), 'hex')),
           CASE WHEN unreadable THEN 'unreadable' ELSE coalesce(j ->> 'event', 'result') END,
           uartburn.field_time(j ->> 'time'), j ->> 'station', j ->> 'run', j ->> 'port',
           uartburn.field_number(j ->> 'board')::bigint,
           CASE WHEN uartburn.field_number(j ->> 'attempt') BETWEEN -2147483648 AND 2147483647
                THEN uartburn.field_number(j ->> 'attempt')::integer END,
           j ->> 'result', j ->> 'step', j ->> 'reason', j ->> 'serial', j ->> 'serial_use',
           j ->> 'operator', j ->> 'lot', j ->> 'work_order', j ->> 'image',
           j ->> 'image_sha256', j ->> 'sent_sha256',
           uartburn.field_number(j ->> 'seconds')::double precision, j
      FROM readable ORDER BY n
    ON CONFLICT (record_id) DO NOTHING
    RETURNING 1)
  SELECT count(*) INTO added FROM inserted;
  RETURN added;
END $$;

CREATE FUNCTION uartburn.set_slot_status(p_station text, p_slot integer, p_port text,
                                         p_state text, p_cause text, p_board bigint,
                                         p_last_result text, p_time timestamptz)
RETURNS void
LANGUAGE sql SECURITY DEFINER SET search_path = uartburn, pg_temp AS $$
  SELECT uartburn.check_station(p_station);
  INSERT INTO uartburn.slot_status AS s (station, slot, port, state, cause, board, last_result,
                                         updated_at)
  VALUES (p_station, p_slot, p_port, p_state, p_cause, p_board, p_last_result, p_time)
  ON CONFLICT (station, slot) DO UPDATE
    SET port = excluded.port, state = excluded.state, cause = excluded.cause,
        board = excluded.board, last_result = excluded.last_result,
        updated_at = excluded.updated_at
  WHERE s.updated_at <= excluded.updated_at
$$;

REVOKE ALL ON FUNCTION uartburn.take_value(text, text, text, integer, bigint),
  uartburn.pool_remaining(text), uartburn.check_station(text),
  uartburn.assign_value(text, numeric, text, text, integer, bigint),
  uartburn.settle_value(text, numeric, text, text, text),
  uartburn.claim_unknown(text, text), uartburn.store_lines(text),
  uartburn.set_slot_status(text, integer, text, text, text, bigint, text, timestamptz)
  FROM PUBLIC;

-- One row per board: a board is a slot's numbered board in one run of one station.
CREATE VIEW uartburn.boards AS
SELECT station, run, port, board,
       (array_agg(lot ORDER BY attempt))[1] AS lot,
       (array_agg(work_order ORDER BY attempt))[1] AS work_order,
       min(time) AS first_time, max(time) AS last_time, count(*) AS attempts,
       (array_agg(result ORDER BY attempt, time))[1] AS first_result,
       (array_agg(result ORDER BY attempt DESC, time DESC))[1] AS final_result
  FROM uartburn.lines
 WHERE event = 'result' AND board IS NOT NULL
 GROUP BY station, run, port, board;

CREATE VIEW uartburn.yield_by_lot AS
SELECT lot, count(*) AS boards,
       count(*) FILTER (WHERE first_result = 'ok') AS passed_first,
       count(*) FILTER (WHERE final_result = 'ok') AS passed_final,
       round(count(*) FILTER (WHERE first_result = 'ok') * 100.0 / count(*), 2) AS first_pass_percent,
       round(count(*) FILTER (WHERE final_result = 'ok') * 100.0 / count(*), 2) AS final_percent
  FROM uartburn.boards GROUP BY lot;

CREATE VIEW uartburn.yield_by_work_order AS
SELECT work_order, count(*) AS boards,
       count(*) FILTER (WHERE first_result = 'ok') AS passed_first,
       count(*) FILTER (WHERE final_result = 'ok') AS passed_final,
       round(count(*) FILTER (WHERE first_result = 'ok') * 100.0 / count(*), 2) AS first_pass_percent,
       round(count(*) FILTER (WHERE final_result = 'ok') * 100.0 / count(*), 2) AS final_percent
  FROM uartburn.boards GROUP BY work_order;

CREATE VIEW uartburn.yield_by_station AS
SELECT station, lot, count(*) AS boards,
       count(*) FILTER (WHERE first_result = 'ok') AS passed_first,
       count(*) FILTER (WHERE final_result = 'ok') AS passed_final,
       round(count(*) FILTER (WHERE first_result = 'ok') * 100.0 / count(*), 2) AS first_pass_percent,
       round(count(*) FILTER (WHERE final_result = 'ok') * 100.0 / count(*), 2) AS final_percent
  FROM uartburn.boards GROUP BY station, lot;

CREATE VIEW uartburn.yield_by_hour AS
SELECT date_trunc('hour', first_time) AS hour, lot, count(*) AS boards,
       count(*) FILTER (WHERE first_result = 'ok') AS passed_first,
       count(*) FILTER (WHERE final_result = 'ok') AS passed_final,
       round(count(*) FILTER (WHERE first_result = 'ok') * 100.0 / count(*), 2) AS first_pass_percent,
       round(count(*) FILTER (WHERE final_result = 'ok') * 100.0 / count(*), 2) AS final_percent
  FROM uartburn.boards GROUP BY 1, lot;

CREATE VIEW uartburn.failures_by_step AS
SELECT lot, step, reason, count(*) AS attempts, min(time) AS first_time, max(time) AS last_time
  FROM uartburn.lines
 WHERE event = 'result' AND result = 'failed'
 GROUP BY lot, step, reason;

CREATE VIEW uartburn.serial_lookup AS
SELECT serial, serial_use, time, station, port AS slot, board, attempt, result, operator, lot,
       work_order, image, image_sha256, sent_sha256, record_id
  FROM uartburn.lines
 WHERE serial IS NOT NULL AND event IN ('result', 'serial');

CREATE VIEW uartburn.unaccounted_values AS
SELECT v.pool, v.text AS serial, v.state, v.station, v.run, v.slot, v.board, v.taken_at
  FROM uartburn.pool_values v
 WHERE v.state IN ('taken', 'unknown')
   AND NOT EXISTS (SELECT 1 FROM uartburn.lines l
                    WHERE l.serial = v.text AND l.station = v.station
                      AND l.serial_use IN ('passed', 'rejected', 'unused'));
)sql",
    // 1 -> 2: a port's attempts at opening (a port not there yet) are no board's; failures by
    // their kind (the step and the transaction's result code, not the block and chunk).
    R"sql(
CREATE OR REPLACE VIEW uartburn.boards AS
SELECT station, run, port, board,
       (array_agg(lot ORDER BY attempt))[1] AS lot,
       (array_agg(work_order ORDER BY attempt))[1] AS work_order,
       min(time) AS first_time, max(time) AS last_time, count(*) AS attempts,
       (array_agg(result ORDER BY attempt, time))[1] AS first_result,
       (array_agg(result ORDER BY attempt DESC, time DESC))[1] AS final_result
  FROM uartburn.lines
 WHERE event = 'result' AND board IS NOT NULL AND step IS DISTINCT FROM 'open'
 GROUP BY station, run, port, board;

CREATE VIEW uartburn.failures_by_kind AS
SELECT lot, step, (line->>'result_code')::integer AS result_code, count(*) AS attempts,
       count(DISTINCT (station, run, port, board)) AS boards, min(reason) AS example_reason,
       min(time) AS first_time, max(time) AS last_time
  FROM uartburn.lines
 WHERE event = 'result' AND result = 'failed' AND step IS DISTINCT FROM 'open'
 GROUP BY lot, step, 3;

CREATE VIEW uartburn.open_failures AS
SELECT lot, station, port, count(*) AS attempts, min(reason) AS example_reason,
       min(time) AS first_time, max(time) AS last_time
  FROM uartburn.lines
 WHERE event = 'result' AND step = 'open'
 GROUP BY lot, station, port;
)sql",
    // 2 -> 3: a station's start settles what its earlier runs took and never settled by their
    // records before it claims the rest as unknown (a crash between a board's record and its
    // value's end left it taken). Each value still open, with the use the last line the
    // database holds of it gives (none: no line of it has come in; the station's own log has
    // the newer word).
    R"sql(
CREATE FUNCTION uartburn.open_values(p_station text, p_run text)
RETURNS TABLE (pool text, value_position numeric, value_text text, run text, recorded_use text)
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = uartburn, pg_temp AS $$
  SELECT uartburn.check_station(p_station);
  SELECT v.pool, v.position, v.text, v.run,
         (SELECT l.serial_use FROM uartburn.lines l
           WHERE l.serial = v.text AND l.station = v.station AND l.run = v.run
             AND l.serial_use IS NOT NULL
           ORDER BY l.stored_order DESC LIMIT 1)
    FROM uartburn.pool_values v
   WHERE v.station = p_station AND v.state = 'taken' AND v.run IS DISTINCT FROM p_run
   ORDER BY v.pool, v.position
$$;

REVOKE ALL ON FUNCTION uartburn.open_values(text, text) FROM PUBLIC;
)sql",
};

}  // namespace

// Gives 0 both when the version table is missing and when it exists without a row; SetUpSchema
// meets the second case on a new database, having just created the table. As 0 is also the index
// of the first step in Upgrades, a set-up can start from the result without a special case. It
// takes no lock itself: SetUpSchema calls it while holding the advisory lock, CheckSchema without
// one.
int DatabaseSchemaVersion(PgConnection& connection) {
  // to_regclass gives NULL for a name that does not exist, where selecting from a missing table
  // raises an error. Inside a transaction such an error would do more than fail this query:
  // PostgreSQL refuses every later statement until the transaction is rolled back. The answer is
  // one row with one boolean, whether the table exists or not.
  const PgRows present =
      connection.Exec("SELECT to_regclass('uartburn.schema_version') IS NOT NULL");
  // PostgreSQL writes a boolean as t or f in its text format. Returning here keeps the next query
  // from naming a table that is not there.
  if (present.Text(0, 0) != "t") return 0;
  // Needs no WHERE or ORDER BY, as the table's key allows one row at most (see its CREATE TABLE in
  // SetUpSchema).
  const PgRows rows = connection.Exec("SELECT version FROM uartburn.schema_version");
  // The count is tested before the text is read, since an empty table has no row 0. The column is
  // an integer and NOT NULL, so stoi gets a number whenever there is a row.
  return rows.Count() == 0 ? 0 : std::stoi(rows.Text(0, 0));
}

// Brings a database to SchemaVersion from no schema, an older version or the current one. The
// order is fixed: lock, version table, read the version, refuse a newer one, run the steps, record
// the result, commit. On a current database it runs no step and only renews set_up_at. It returns
// the version found at the start, so 0 tells the caller of a first set-up, and SchemaVersion that
// no step was due.
int SetUpSchema(PgConnection& connection) {
  // PostgreSQL's DDL is transactional, so the tables, functions and views of the steps become
  // visible to others together with the new version number, at Commit. Should anything below
  // throw, Commit is not reached. The transaction must also be open before the lock is taken:
  // pg_advisory_xact_lock holds until the transaction ends, and without an open one that would be
  // the end of its own statement.
  PgTransaction transaction(connection);
  // Two set-ups at once: the second waits, then finds the work done.
  connection.Exec("SELECT pg_advisory_xact_lock(hashtext('uartburn schema'))");
  // Comes after the lock because IF NOT EXISTS does not settle a race by itself: of two sessions
  // creating the same schema at the same moment, one can still get a unique-key error. It has to
  // come before the table, which lives in this schema.
  connection.Exec("CREATE SCHEMA IF NOT EXISTS uartburn");
  // The key column can hold nothing but true: the CHECK refuses false, the primary key refuses
  // NULL and also a second true. The table thus has no row or one row, and both
  // DatabaseSchemaVersion and the upsert at the end rely on that. It is created here and not by a
  // step in Upgrades, because it must exist before the steps that are due can be told.
  connection.Exec(
      "CREATE TABLE IF NOT EXISTS uartburn.schema_version (one boolean PRIMARY KEY DEFAULT true "
      "CHECK (one), version integer NOT NULL, set_up_at timestamptz NOT NULL DEFAULT now())");
  // Must be read after the lock. Take two set-ups on an empty database: had both read 0
  // beforehand, the one that waited would run the first step again and fail at CREATE TABLE
  // uartburn.pools, which has no IF NOT EXISTS. Read here, it finds the version the other has
  // committed, since under PostgreSQL's default isolation each statement sees what was committed
  // before it began.
  const int before = DatabaseSchemaVersion(connection);
  // A newer schema has to stop here. With 4 in the database and 3 known to the program, the loop
  // below would run no step, yet the upsert would write 3, and the newer program would later
  // repeat its step from 3 to 4 on objects that already exist. Equal versions go on, with an empty
  // loop.
  if (before > SchemaVersion) {
    // The fault is given twice, as a sentence and as a problem kind with its values, and the two
    // must say the same. The values come in the order database, version found, version known, as
    // CheckSchema also gives them for this kind; keep both places alike.
    throw DatabaseError(
        FaultKind::Schema,
        "the database (" + connection.Shown() + ") holds uartburn schema version " +
            std::to_string(before) + ", newer than this program's version " +
            std::to_string(SchemaVersion) + ": set it up with the newer uartburn that made it",
        {station::RunProblem::Kind::DatabaseSchemaNewer,
         {connection.Shown(), std::to_string(before), std::to_string(SchemaVersion)}});
  }
  // Upgrades[n] leads from version n to n + 1: with 1 in the database and SchemaVersion at 3,
  // entries 1 and 2 run. SchemaVersion must not exceed the number of entries, so raising it goes
  // together with adding a step at the end. A database past a step does not run it again, so an
  // edit to an old step would reach new databases only. The boards view shows the way: the second
  // step replaces it, and the first keeps the earlier form.
  for (int version = before; version < SchemaVersion; ++version) {
    // Order within a step matters: by default PostgreSQL checks the body of an SQL-language
    // function when it is created, so the tables and functions it names must come first. The yield
    // views read boards, and CREATE OR REPLACE VIEW leaves them in place as long as the existing
    // columns keep their names, order and types. PUBLIC may execute a new function by default, so
    // a step adding a SECURITY DEFINER one has to revoke that too, as the third does for
    // open_values.
    connection.ExecScript(Upgrades[static_cast<std::size_t>(version)]);
  }
  // Written once, after the steps, with the final number. On a new database the INSERT adds the
  // row, its key taking the default true; from then on the same true conflicts and the row is
  // updated instead. set_up_at moves even if no step ran, so it tells when a set-up last went
  // through, not when the version last changed.
  connection.Exec(
      "INSERT INTO uartburn.schema_version (version) VALUES ($1) ON CONFLICT (one) DO UPDATE "
      "SET version = excluded.version, set_up_at = now()",
      {std::to_string(SchemaVersion)});
  // Also releases the advisory lock, so a set-up waiting for it goes on only when the new version
  // can be read. Further set-up work belongs above this line; below it, it would run without the
  // lock and outside the transaction.
  transaction.Commit();
  return before;
}

// Accepts only an exact match and changes nothing in the database. An older schema is refused as
// well, because queries name objects that came with later steps: ReadLineReport reads
// failures_by_kind, which a database at version 1 does not have. A normal return is the sign of a
// match; a mismatch leaves as a DatabaseError of FaultKind::Schema.
void CheckSchema(PgConnection& connection) {
  const int found = DatabaseSchemaVersion(connection);
  // From here on the version found is either below or above SchemaVersion, so the last throw has
  // only those two cases to tell apart.
  if (found == SchemaVersion) return;
  // Used by the last message only; a database without a schema gets wording of its own.
  const std::string both = "uartburn schema version " + std::to_string(found) +
                           "; this program knows version " + std::to_string(SchemaVersion);
  // Must be tested before the general case, where 0 < SchemaVersion would report a missing schema
  // as an old one to upgrade. The advice names the same command in both cases, since SetUpSchema
  // starts from either. This kind carries two values and not three, as the version found could
  // only be 0.
  if (found == 0) {
    // CONNINFO appears in the message as that very word, for the reader to replace with their own
    // connection settings.
    throw DatabaseError(FaultKind::Schema,
                        "the database (" + connection.Shown() +
                            ") holds no uartburn schema (version 0; this program knows version " +
                            std::to_string(SchemaVersion) +
                            "): set it up with uartburn-cli --database CONNINFO --db-setup",
                        {station::RunProblem::Kind::DatabaseSchemaMissing,
                         {connection.Shown(), std::to_string(SchemaVersion)}});
  }
  using Problem = station::RunProblem::Kind;
  // The same comparison picks the advice and the problem kind, so the two must change together.
  // With 3 known, finding 2 gives the advice to upgrade and DatabaseSchemaOlder; finding 4 gives
  // the advice to use another uartburn and DatabaseSchemaNewer. The second case does not offer
  // --db-setup, because SetUpSchema refuses a newer schema.
  throw DatabaseError(
      FaultKind::Schema,
      "the database (" + connection.Shown() + ") holds " + both +
          (found < SchemaVersion ? ": upgrade it with uartburn-cli --database CONNINFO --db-setup"
                                 : ": use the uartburn that set it up, or a newer one"),
      {found < SchemaVersion ? Problem::DatabaseSchemaOlder : Problem::DatabaseSchemaNewer,
       {connection.Shown(), std::to_string(found), std::to_string(SchemaVersion)}});
}

}  // namespace uartburn::database
