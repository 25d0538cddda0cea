// An in-memory back end for tests: commands answered by handler functions,
// events pushed by the test. Records every call.
import { Channel } from './channel';
import type { Transport } from './types';

export type MockHandler = (args: Record<string, unknown>) => unknown | Promise<unknown>;

export interface MockCall {
  cmd: string;
  args: Record<string, unknown>;
}

export interface MockTransport extends Transport {
  readonly calls: MockCall[];
  /** True when a handler answers this command. */
  has(cmd: string): boolean;
  /** Sets (or replaces) the handler of one command. */
  handle(cmd: string, handler: MockHandler): void;
  /** Pushes an event to the listeners, as a shell would. */
  emit(event: string, payload: unknown): void;
  /** Names of the events that have at least one listener. */
  listenedEvents(): string[];
}

export interface MockOptions {
  undecorated?: boolean;
  handlers?: Record<string, MockHandler>;
  /** Checks a command's arguments before its handler runs: a problem text refuses the call. */
  checkArgs?: (cmd: string, args: Record<string, unknown>) => string | null;
  /** Checks a handler's answer: a problem text fails the call loudly. */
  checkAnswer?: (cmd: string, answer: unknown) => string | null;
}

export function createMockTransport(options: MockOptions = {}): MockTransport {
  const channel = new Channel();
  const handlers = new Map<string, MockHandler>(Object.entries(options.handlers ?? {}));
  const calls: MockCall[] = [];
  const listened = new Map<string, number>();

  const invoke = async <T>(cmd: string, args: Record<string, unknown> = {}): Promise<T> => {
    calls.push({ cmd, args });
    const refused = options.checkArgs?.(cmd, args);
    if (refused) throw refused;
    const handler = handlers.get(cmd);
    if (!handler) throw `Command ${cmd} not found`;
    let answer: unknown;
    try {
      answer = await handler(args);
    } catch (error) {
      // a failed command arrives as its error text, as from a real shell
      throw error instanceof Error ? error.message : error;
    }
    const wrong = options.checkAnswer?.(cmd, answer);
    if (wrong) throw `the mock answer of ${cmd} is no back-end record: ${wrong}`;
    return answer as T;
  };

  return {
    kind: 'mock',
    undecorated: options.undecorated ?? false,
    calls,
    invoke,
    has: (cmd) => handlers.has(cmd),
    handle: (cmd, handler) => handlers.set(cmd, handler),
    emit: (event, payload) => channel.emit(event, payload),
    listenedEvents: () => [...listened.keys()],
    async listen(event, handler) {
      channel.addListener(event, handler);
      listened.set(event, (listened.get(event) ?? 0) + 1);
      let done = false;
      return () => {
        if (done) return;
        done = true;
        channel.removeListener(event, handler);
        const left = (listened.get(event) ?? 1) - 1;
        if (left <= 0) listened.delete(event);
        else listened.set(event, left);
      };
    },
  };
}
