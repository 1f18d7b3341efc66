// One item of the home feed: author, time, space, the post's text and its
// actions (comments, save, the block and report menu), and its freshness.
import {
  fetchMediaUrl,
  getMediaCache,
  ImageGallery,
  linkify,
  ReportModal,
  revealInScroller,
  SpamBadge,
  UserAvatar,
  UserProfileModal,
  useBlocklist,
  useIdentityContext,
  useNodeSigned,
  useProfileModal,
  useRpc,
  useToast,
  useUserProfile,
  type MediaRefView,
  type UserProfile,
} from 'korvalent-frontend';
import { useCallback, useEffect, useRef, useState, type MouseEvent as ReactMouseEvent, type ReactNode } from 'react';
import { Link, useNavigate } from 'react-router-dom';
import { requestNavigate } from 'korvalent-frontend/client';

import { foreignItem, type ForeignItem } from '../lib/foreignItems';
import { BODY_PREVIEW_CHARS, createdAtMs, decayView, relativeTime, shortAuthorId } from '../lib/cardText';
import type { FeedItem } from '../lib/feed';
import { canReport } from '../lib/postView';
import { useFeedSigned } from '../hooks/feedSigner';
import { PostReactions } from './PostReactions';
import { SpaceContextMenu } from './SpaceContextMenu';

export interface FeedCardProps {
  item: FeedItem;
  compact?: boolean;
  onSave(id: string): void;
  onUnsave(id: string): void;
  isSaved: boolean;
  /** The card's place in the list (from 1) and the list's size (-1 while more pages exist). */
  position?: { index: number; size: number };
  /** The keyboard's selection is on this card. */
  selected?: boolean;
}

function CardMenu({ item, name }: { item: FeedItem; name: string }): ReactNode {
  const [open, setOpen] = useState(false);
  const signedAs = useFeedSigned();
  const { identity } = useIdentityContext();
  // One's own post can be hidden, not blocked or reported.
  const others = canReport(signedAs?.publicKey ?? identity?.publicKey, item.authorId);
  const [reporting, setReporting] = useState(false);
  const { block } = useBlocklist();
  const toast = useToast();
  const signed = useNodeSigned();
  // Escape closes the menu, as it closes the page's other menus.
  useEffect(() => {
    if (!open) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') setOpen(false);
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [open]);
  const choose = (act: () => void) => () => {
    setOpen(false);
    act();
  };
  return (
    <div className="feed-card-menu">
      <button type="button" className="feed-icon-button" aria-label="More options" aria-expanded={open} onClick={() => setOpen((o) => !o)}>
        ...
      </button>
      {open && (
        <div className="feed-menu" role="menu">
          {others && (
            <button
              type="button"
              role="menuitem"
              onClick={choose(() => {
                block(item.authorId, 'user');
                toast.success(`Blocked ${name}`);
              })}
            >
              Block {name}
            </button>
          )}
          <button
            type="button"
            role="menuitem"
            onClick={choose(() => {
              block(item.id, 'post');
              toast.success('Post hidden');
            })}
          >
            Hide this post
          </button>
          {others && (
            <button type="button" role="menuitem" onClick={choose(() => setReporting(true))}>
              Report
            </button>
          )}
        </div>
      )}
      {reporting && <ReportModal contentId={item.id} identity={signed} onClose={() => setReporting(false)} />}
    </div>
  );
}

/** Another app's item: what it is, and the way to it in its app. */
function ForeignLine({ foreign }: { foreign: ForeignItem }): ReactNode {
  const [alone, setAlone] = useState(false);
  const appName = foreign.app === 'wiki' ? 'Wiki' : 'Chat';
  return (
    <div className="feed-card-foreign">
      <span className="feed-foreign-kind">{foreign.kind}</span>
      <button type="button" className="kv-button" onClick={() => setAlone(!requestNavigate(foreign.app, foreign.path))}>
        {foreign.action}
      </button>
      {alone && (
        <span className="feed-muted" role="status">
          {appName} opens from the Korvalent desktop suite.
        </span>
      )}
    </div>
  );
}

function Gallery({ refs }: { refs: readonly MediaRefView[] }): ReactNode {
  const { rpc, connected } = useRpc();
  const getMediaUrl = useCallback((ref: MediaRefView) => fetchMediaUrl(ref.mediaHash, { rpc, connected, cache: getMediaCache() }), [rpc, connected]);
  return (
    <div className="feed-card-gallery">
      <ImageGallery mediaRefs={refs} heroMode getMediaUrl={getMediaUrl} />
    </div>
  );
}

export function FeedCard({ item, compact = false, onSave, onUnsave, isSaved, position, selected = false }: FeedCardProps): ReactNode {
  const card = useRef<HTMLElement>(null);
  // The selected card comes into view in the feed's pane as j and k move it.
  useEffect(() => {
    if (selected) revealInScroller(card.current, { block: 'nearest' });
  }, [selected]);
  const { profile } = useUserProfile(item.authorId);
  const feedProfile = profile as UserProfile | null;
  const name = feedProfile?.info?.displayName || shortAuthorId(item.authorId);
  const { modal, openProfile, closeProfile } = useProfileModal();
  const [expanded, setExpanded] = useState(false);
  const toast = useToast();
  const long = item.body.length > BODY_PREVIEW_CHARS;
  const body = long && !expanded ? `${item.body.slice(0, BODY_PREVIEW_CHARS)}...` : item.body;
  const decay = decayView(item.decayState);
  const mediaCount = item.mediaRefs?.length ?? 0;
  const foreign = foreignItem(item);
  const [spaceMenu, setSpaceMenu] = useState<{ x: number; y: number } | null>(null);
  const closeSpaceMenu = useCallback(() => setSpaceMenu(null), []);
  const navigate = useNavigate();
  // The text opens the post as its title does; its links and buttons, and
  // a press that ends a selection, keep their own meaning.
  const openFromBody = (e: ReactMouseEvent<HTMLDivElement>) => {
    if (e.target instanceof Element && e.target.closest('a, button')) return;
    if (window.getSelection()?.toString()) return;
    navigate(`/post/${item.id}`);
  };
  return (
    <article
      ref={card}
      className={`feed-card${compact ? ' feed-card-compact' : ''}${selected ? ' feed-card-selected' : ''}`}
      aria-current={selected || undefined}
      aria-posinset={position?.index} aria-setsize={position?.size}>
      <div className="feed-card-head">
        <button
          type="button"
          className="feed-avatar-button"
          aria-label={`View ${name}'s profile`}
          onClick={(e) => openProfile(item.authorId, e.currentTarget, name)}
        >
          <UserAvatar userPk={item.authorId} displayName={feedProfile?.info?.displayName ?? null} avatar={feedProfile?.avatar?.contentId} size="md" />
        </button>
        <div className="feed-card-who">
          <div className="feed-card-line">
            {/* The name stands for the author; the key is there for who points at it. */}
            <Link className="feed-card-author" to={`/profile/${item.authorId}`} title={item.authorId}>
              {name}
            </Link>
            {item.isPrivate && (
              <span className="feed-private" title="From a private space you follow">
                🔒
              </span>
            )}
            {item.spaceName && (
              <>
                <span className="feed-muted">in</span>
                <Link
                  className="feed-card-space"
                  to={`/space/${item.spaceId}`}
                  onContextMenu={(e) => {
                    e.preventDefault();
                    setSpaceMenu({ x: e.clientX, y: e.clientY });
                  }}
                >
                  #{item.spaceName}
                </Link>
                {spaceMenu && <SpaceContextMenu spaceId={item.spaceId} spaceName={item.spaceName} position={spaceMenu} onClose={closeSpaceMenu} />}
              </>
            )}
            <span className="feed-muted">·</span>
            <time className="feed-muted" title={new Date(createdAtMs(item.createdAt)).toLocaleString()}>
              {relativeTime(item.createdAt)}
            </time>
          </div>
        </div>
        <CardMenu item={item} name={name} />
      </div>
      {item.title && (
        <h2 className="feed-card-title">
          {foreign ? <span>{item.title}</span> : <Link to={`/post/${item.id}`}>{item.title}</Link>}
        </h2>
      )}
      {foreign ? (
        <ForeignLine foreign={foreign} />
      ) : item.bodyMissing ? (
        // The node has the post but not its text yet: it is still a post, opened, answered and saved as one.
        <div className="feed-card-body feed-card-body-missing feed-card-body-opens" onClick={openFromBody}>
          [Content not available]
        </div>
      ) : (
        item.body && (
          <div className="feed-card-body feed-card-body-opens" onClick={openFromBody}>
            {linkify(body)}
            {long && (
              <button type="button" className="feed-link-button" onClick={() => setExpanded((e) => !e)}>
                {expanded ? 'Show less' : 'Show more'}
              </button>
            )}
          </div>
        )
      )}
      {mediaCount > 0 && !compact && item.mediaRefs && <Gallery refs={item.mediaRefs} />}
      {mediaCount > 0 && compact && (
        <div className="feed-media-count" aria-label={`${mediaCount} image${mediaCount === 1 ? '' : 's'}`}>
          🖼 {mediaCount}
        </div>
      )}
      {/* Another app's item is read and answered in that app. */}
      {!foreign && (
        <div className="feed-card-actions">
          {/* The counts come with the bar; a compact card shows them read-only. */}
          <PostReactions contentId={item.id} compact={compact} />
          <Link className="feed-action" to={`/post/${item.id}`} aria-label={`${item.replyCount} comments`}>
            💬 {item.replyCount > 0 ? item.replyCount : ''}
          </Link>
          <button
            type="button"
            className="feed-action"
            aria-label={isSaved ? 'Unsave post' : 'Save post'}
            title={isSaved ? 'Unsave post' : 'Save post'}
            onClick={() => {
              if (isSaved) {
                onUnsave(item.id);
                toast.info('Post unsaved');
              } else {
                onSave(item.id);
                toast.success('Post saved');
              }
            }}
          >
            {isSaved ? '📌' : '📍'}
          </button>
        </div>
      )}
      <div className="feed-card-foot">
        <SpamBadge contentId={item.id} />
        <span className="feed-decay" title={`${decay.label}: ${decay.percent}% fresh`}>
          <span className="feed-muted">{decay.label}</span>
          <span className="feed-decay-bar">
            <span style={{ width: `${decay.percent}%` }} />
          </span>
        </span>
      </div>
      {modal && <UserProfileModal userPk={modal.userPk} anchorPosition={modal.anchorPosition} displayName={modal.displayName} onClose={closeProfile} />}
    </article>
  );
}
