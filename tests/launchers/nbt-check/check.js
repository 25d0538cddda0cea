'use strict'
// Independent reader for the servers.dat tests: parses an uncompressed
// big-endian NBT file with prismarine-nbt's own protocol definition, requires
// the root to span the whole file, and prints the tree as JSON. Strings are read
// as latin1 (one character per byte) and printed as hex, so modified UTF-8 can
// be compared byte for byte.
const fs = require('fs')
const path = require('path')

const nbtDir = path.dirname(require.resolve('prismarine-nbt/package.json'))
const { ProtoDefCompiler } = require(require.resolve('protodef', { paths: [nbtDir] })).Compiler
const schema = JSON.parse(fs.readFileSync(path.join(nbtDir, 'nbt.json'), 'utf8'))
schema.shortString = ['pstring', { countType: 'u16', encoding: 'latin1' }]

const compiler = new ProtoDefCompiler()
compiler.addTypes(require(path.join(nbtDir, 'compiler-compound')))
compiler.addTypes(require(path.join(nbtDir, 'compiler-tagname')))
compiler.addTypes(require(path.join(nbtDir, 'optional')).compiler)
compiler.addTypesToCompile(schema)
const proto = compiler.compileProtoDefSync()

function convert (type, value) {
  switch (type) {
    case 'compound': {
      const out = {}
      for (const [name, tag] of Object.entries(value)) out[name] = convert(tag.type, tag.value)
      return { type, value: out }
    }
    case 'list':
      return { type, elementType: value.type, items: value.value.map((v) => convert(value.type, v)) }
    case 'string':
      return { type, hex: Buffer.from(value, 'latin1').toString('hex') }
    default:
      return { type, value }
  }
}

const data = fs.readFileSync(process.argv[2])
const { data: root, metadata } = proto.parsePacketBuffer('nbt', data)
if (metadata.size !== data.length) {
  throw new Error(`root tag ends at byte ${metadata.size} of ${data.length}`)
}
process.stdout.write(JSON.stringify({ name: root.name, root: convert(root.type, root.value) }))
