'use strict'
// A SQLite with binary JSON (better-sqlite3 bundles a recent one) for the tests
// of the Modrinth App database. Usage: node sql.js <database> '<commands JSON>'
// Commands run in order: {"sql": "...", "params": [...]} runs one statement
// with anonymous "?" parameters (a parameter {"hex": "..."} is a blob);
// {"exec": "..."} runs a script of statements; {"hold_ms": N, "ready": "<file>"}
// writes the file and then sleeps N ms, keeping whatever locks are held; with
// "until": "<file>" it goes on as soon as that file exists (N bounds the wait).
// Prints one JSON array: the rows of each statement that returns rows (blobs
// as {"hex": "..."}), else {"changes": n}.
const fs = require('fs')
const Database = require('better-sqlite3')

const toSql = (v) => (v && typeof v === 'object' && 'hex' in v ? Buffer.from(v.hex, 'hex') : v)
const fromSql = (v) => (Buffer.isBuffer(v) ? { hex: v.toString('hex').toUpperCase() } : v)

const db = new Database(process.argv[2], { fileMustExist: false, timeout: 5000 })
const results = []
for (const command of JSON.parse(process.argv[3])) {
  if ('exec' in command) {
    db.exec(command.exec)
    results.push({ changes: 0 })
    continue
  }
  if ('hold_ms' in command) {
    if (command.ready) fs.writeFileSync(command.ready, 'ready')
    const pause = (ms) => Atomics.wait(new Int32Array(new SharedArrayBuffer(4)), 0, 0, ms)
    if (command.until) {
      const end = Date.now() + command.hold_ms
      while (!fs.existsSync(command.until) && Date.now() < end) pause(20)
    } else {
      pause(command.hold_ms)
    }
    continue
  }
  const statement = db.prepare(command.sql)
  const params = (command.params || []).map(toSql)
  if (statement.reader) {
    results.push(statement.all(...params).map((row) => Object.fromEntries(Object.entries(row).map(([k, v]) => [k, fromSql(v)]))))
  } else {
    results.push({ changes: statement.run(...params).changes })
  }
}
db.close()
process.stdout.write(JSON.stringify(results))
