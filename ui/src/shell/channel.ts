// Pending calls and event listeners shared by the native and http transports:
// both send {id,cmd,args} and receive {id,ok,value|error} and {event,payload}.
import type { EventEnvelope, EventHandler, ReplyEnvelope } from './types';

interface Pending {
  resolve: (value: unknown) => void;
  reject: (reason: unknown) => void;
}

export class Channel {
  private nextId = 1;
  private readonly pending = new Map<number, Pending>();
  private readonly listeners = new Map<string, Set<EventHandler>>();

  /** Registers a call and returns its id and the promise of its answer. */
  open<T>(): { id: number; answer: Promise<T> } {
    const id = this.nextId++;
    const answer = new Promise<T>((resolve, reject) => {
      this.pending.set(id, { resolve: resolve as (value: unknown) => void, reject });
    });
    return { id, answer };
  }

  /** Fails a call whose message could not be sent. */
  fail(id: number, reason: unknown): void {
    const entry = this.pending.get(id);
    if (!entry) return;
    this.pending.delete(id);
    entry.reject(reason);
  }

  /** Takes one message from the shell: an answer or an event. */
  deliver(message: ReplyEnvelope | EventEnvelope): void {
    if (message && typeof message === 'object' && 'event' in message) {
      this.emit(message.event, message.payload);
      return;
    }
    const reply = message as ReplyEnvelope;
    const entry = this.pending.get(reply?.id);
    if (!entry) return; // an answer nobody waits for (duplicate or late)
    this.pending.delete(reply.id);
    if (reply.ok) entry.resolve(reply.value ?? null);
    else entry.reject(reply.error);
  }

  /** Adds a listener; gives true when it is the first for this event. */
  addListener(event: string, handler: EventHandler): boolean {
    let set = this.listeners.get(event);
    const first = !set;
    if (!set) {
      set = new Set();
      this.listeners.set(event, set);
    }
    set.add(handler);
    return first;
  }

  /** Removes a listener; gives true when it was the last for this event. */
  removeListener(event: string, handler: EventHandler): boolean {
    const set = this.listeners.get(event);
    if (!set || !set.delete(handler)) return false;
    if (set.size === 0) {
      this.listeners.delete(event);
      return true;
    }
    return false;
  }

  emit(event: string, payload: unknown): void {
    const set = this.listeners.get(event);
    if (!set) return;
    for (const handler of [...set]) {
      try {
        handler(payload);
      } catch (error) {
        console.error(`listener of ${event} failed`, error);
      }
    }
  }
}

/**
 * Event subscription over shell commands: the first listener of an event
 * tells the shell (`plugin:event|listen`), the last one leaving tells it again.
 */
export async function listenThroughShell(
  channel: Channel,
  invoke: (cmd: string, args?: Record<string, unknown>) => Promise<unknown>,
  event: string,
  handler: EventHandler,
): Promise<() => void> {
  if (channel.addListener(event, handler)) {
    try {
      await invoke('plugin:event|listen', { event });
    } catch (error) {
      channel.removeListener(event, handler);
      throw error;
    }
  }
  let done = false;
  return () => {
    if (done) return;
    done = true;
    if (channel.removeListener(event, handler)) {
      invoke('plugin:event|unlisten', { event }).catch(() => undefined);
    }
  };
}
